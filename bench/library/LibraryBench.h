// What the library benchmarks share: one program whose scheduler has the
// io workers the master benchmark asks for.
#pragma once

constexpr int kIoWorkers = 4;

// Builds the master benchmark's catalog before any timed run.
void prepareMasterBench();
