#include "QuenvaleApplication.h"

START_JUCE_APPLICATION (QuenvaleApplication)
