/*
 * Defines DownloadThread::run with an empty body: the thread returns immediately.
 */
#include "DownloadThread.h"

void DownloadThread::run()
{
}
