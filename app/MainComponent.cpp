#include "MainComponent.h"

MainComponent::MainComponent()
{
    setSize (640, 450);
}
