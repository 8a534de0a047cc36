#include "BundleDownloadTask.h"

BundleDownloadTask::BundleDownloadTask() = default;
BundleDownloadTask::~BundleDownloadTask() = default;

std::unique_ptr<BundleDownloadTask> BundleDownloadTask::start (const juce::URL&, const juce::File&)
{
    return nullptr;
}

bool BundleDownloadTask::isFinished() const noexcept  { return true; }
bool BundleDownloadTask::hadError() const noexcept    { return true; }
