#include "ui/output/batch/OutputCopies.h"

namespace outputcopies {

std::unique_ptr<OutputFormat> copyOf(const OutputFormat& output)
{
    switch (output.getType()) {
    case OutputFormat::eFile: return std::make_unique<FileOutputFormat>(static_cast<const FileOutputFormat&>(output));
    case OutputFormat::eGallery:
        return std::make_unique<GalleryOutputFormat>(static_cast<const GalleryOutputFormat&>(output));
    case OutputFormat::eCopy: return std::make_unique<CopyOutputFormat>(static_cast<const CopyOutputFormat&>(output));
    default: return nullptr;
    }
}

std::unique_ptr<OutputFormat> newOf(int type)
{
    switch (type) {
    case OutputFormat::eFile: {
        auto file = std::make_unique<FileOutputFormat>();
        file->outputProfileName = BString(QStringLiteral("sRGB"));
        file->outputProfilePath = BString(QStringLiteral("srgb.icm"));
        return file;
    }
    case OutputFormat::eGallery: return std::make_unique<GalleryOutputFormat>();
    case OutputFormat::eCopy: return std::make_unique<CopyOutputFormat>();
    default: return nullptr;
    }
}

std::unique_ptr<OutputFormat> baseFor(int type, const OutputFormat* loaded)
{
    if (loaded && loaded->getType() == type)
        return copyOf(*loaded);
    return newOf(type);
}

} // namespace outputcopies
