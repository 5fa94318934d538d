/*
 * Stops the live pipeline one stage at a time: for each stage it takes every thread's finish
 * latch, stops the threads, pauses unless it is the last stage, and then waits on all the latches
 * before touching the next stage.
 */
#include "pipeline/StageStopper.h"

#include "core/FonThread.h"
#include "pipeline/InputThread.h"
#include "pipeline/JobThread.h"
#include "pipeline/OutputThread.h"

#include <memory>

void StopStagesInOrder(const std::vector<std::vector<FonThread*>>& stages, int pauseMs,
                       const PauseFunction& pause)
{
    for (size_t i = 0; i < stages.size(); ++i) {
        // Take the latches first: a stopped thread may delete itself at once.
        std::vector<std::shared_ptr<platform::Latch>> ended;
        for (FonThread* thread : stages[i]) {
            if (thread)
                ended.push_back(thread->Finished());
        }
        for (FonThread* thread : stages[i]) {
            if (thread)
                thread->Stop();
        }
        // No pause after the last stage, because no later stage is waiting to be stopped.
        if (i + 1 < stages.size() && pause)
            pause(pauseMs);
        // The wait comes after the pause, so the pause overlaps the threads' last steps instead of
        // adding to them.
        for (const auto& latch : ended)
            latch->Wait();
    }
}

void StopLiveStages(InputThread* input, JobThread* const* jobs, int jobCount, OutputThread* output,
                    int pauseMs, const PauseFunction& pause)
{
    std::vector<FonThread*> compositing;
    // A null jobs array gives an empty middle stage, which still gets its pause, so the writer
    // stops two pauses after the camera.
    for (int i = 0; jobs && i < jobCount; ++i)
        compositing.push_back(jobs[i]);
    StopStagesInOrder({{input}, compositing, {output}}, pauseMs, pause);
}
