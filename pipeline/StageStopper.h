#pragma once

#include <functional>
#include <vector>

class FonThread;
class InputThread;
class JobThread;
class OutputThread;

// Pauses of the window's thread; tests replace them.
using PauseFunction = std::function<void(int ms)>;

// Stops pipeline stages producer first. Each stage's threads are asked to
// stop, the pause follows, and then the stopper waits until every loop of
// that stage has ended before it stops the next stage: a stage that is still
// in its last step (a camera read that stalls, a slow composite) may hand a
// frame on, so the next stage must still exist. The last stage is waited for
// as well, so nothing of the set runs once this returns. Every thread must
// have been resumed; null entries are skipped.
void StopStagesInOrder(const std::vector<std::vector<FonThread*>>& stages, int pauseMs,
                       const PauseFunction& pause);

// The window's stop sequence: the camera thread, then the compositing
// threads, then the writer, with pauseMs after each of the first two.
void StopLiveStages(InputThread* input, JobThread* const* jobs, int jobCount, OutputThread* output,
                    int pauseMs, const PauseFunction& pause);
