#include "ContentServer.h"
#include "DownloadThread.h"
#include "TestContentServer.h"

#include <gtest/gtest.h>

TEST (BundleInfoRequest, GoesOutWithoutQueryAndReadsTheAnswerObject)
{
    TestContentServer server ({}, juce::JSON::parse (R"({ "bundleinfo": { "res": 1, "bundlecount": 12, "filecount": 250 } })"));

    const auto answer = DownloadThread::getJSONURL (ContentServer::bundleInfoUrl());

    ASSERT_TRUE (answer.isObject());
    EXPECT_TRUE (answer.hasProperty ("res"));
    EXPECT_EQ (12, (int) answer.getProperty ("bundlecount", 0));
    EXPECT_EQ (250, (int) answer.getProperty ("filecount", 0));

    const auto requests = server.requests();
    ASSERT_EQ (1, requests.size());
    EXPECT_EQ (juce::String ("GET /api1709/getbundleinfo HTTP/1.1"), requests[0].line);
    EXPECT_FALSE (requests[0].hasQuery);
}
