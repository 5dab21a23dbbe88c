// A per-thread scope of asset uses. Code that hands out borrowed views of
// assets (tiles, plug-in data) while a plug-in states its prerequisites
// records each asset here; everything recorded stays referenced and in use
// until the outermost scope of the thread ends, however deeply the look-ups
// nest.
#pragma once

class BaseAssetPtr;

class ThreadSharedAutoUser
{
public:
    ThreadSharedAutoUser();
    ~ThreadSharedAutoUser();
    ThreadSharedAutoUser(const ThreadSharedAutoUser&) = delete;
    ThreadSharedAutoUser& operator=(const ThreadSharedAutoUser&) = delete;

    // Takes a reference and a use of the asset for the thread's outermost
    // scope. A null asset is ignored; outside any scope nothing happens.
    static void use(const BaseAssetPtr& asset);

    // The thread's nesting depth (0 outside any scope) and the number of
    // uses its outermost scope holds.
    static int depth();
    static int heldUses();
};
