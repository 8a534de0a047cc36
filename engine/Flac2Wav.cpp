#include "DownloadThread.h"

bool DownloadThread::flac2Wav()
{
    return false;
}
