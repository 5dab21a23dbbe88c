// Stacks several 8-bit RGB pictures of one size into their weighted mean:
// each input's pixel weighs 255 minus its removal mask there (255 leaves the
// pixel out, 0 keeps it at full weight; no mask: full weight everywhere).
// Where every input is left out the result is black.
#pragma once

#include "engine/base/BaseCommand.h"

namespace HDREngine {

// One input: a view of the picture's pixels and its removal mask (not owned;
// null for none).
class StackImageInput : public BaseData<unsigned char const>
{
public:
    StackImageInput(unsigned char const* pixels, int width, int height, BaseData<unsigned char> const* removeMask)
        : BaseData<unsigned char const>(pixels, width, height, 3), m_removeMask(removeMask)
    {
    }

    BaseData<unsigned char> const* removeMask() const { return m_removeMask; }

private:
    BaseData<unsigned char> const* m_removeMask;
};

template <typename T>
class StackImageCommand;

template <>
class StackImageCommand<unsigned char const> : public BaseCommand<unsigned char const>
{
public:
    // `result` (3 samples per pixel, not owned) receives the stack.
    explicit StackImageCommand(BaseData<unsigned char>* result);
    ~StackImageCommand() override;

    // Inputs must be StackImageInput records.
    void addHandlerData(BaseData<unsigned char const>* data) override;
    // False when an input or mask is not of the result's size, or when stopped.
    bool doImpl() override;

private:
    BaseData<unsigned char>* m_result;
};

} // namespace HDREngine
