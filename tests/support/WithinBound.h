#pragma once

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>

/** Runs work on a thread of its own and answers its result once it has ended. Work that has not
    ended within the bound (a loop that never ends) cannot be stopped from outside: the program
    then says what did not end and aborts, so that the run fails instead of hanging.
*/
template <typename Work>
auto withinBound (const char* what, Work&& work, std::chrono::seconds bound = std::chrono::seconds (60))
{
    std::packaged_task<decltype (work())()> task (std::forward<Work> (work));
    auto result = task.get_future();
    std::thread thread (std::move (task));

    if (result.wait_for (bound) != std::future_status::ready)
    {
        std::cerr << what << " did not end within " << bound.count() << " s\n";
        std::abort();
    }

    thread.join();
    return result.get();
}
