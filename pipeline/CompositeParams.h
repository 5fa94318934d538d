#pragma once

// The twelve compositing parameters, as one snapshot; defaults are the job's.
// A composite reads them once at its start so that no parameter takes two
// values within one frame while the window changes them.
struct CompositeParams {
    double leftX = 120.0, leftY = 50.0, leftScale = 0.45;
    double rightX = 120.0, rightY = 50.0, rightScale = 0.45;
    bool useLeft = true, useRight = true;
    int colorDiff = 60;
    int stepCount = 2;
    float transparentBorder = 0.2f;
    int iterationBorder = 10;
};
