#include "library/output/BatchItem.h"

bool BatchItem::readForRename(const BatchItem* item, int outputIndex, Rename::ItemFields& fields)
{
    if (!item || outputIndex < 0 || outputIndex >= item->outputs.size())
        return false;
    const OutputFormat* output = item->outputs.at(outputIndex);
    fields.jobName = item->jobName.toQString();
    fields.queueName = item->queueName.toQString();
    fields.nameTemplate = output->renameTemplate.toQString();
    fields.folderTemplate = output->subfolder.toQString();
    // Only rendered outputs have an encoding of their own; [ext] of any
    // other output is the caller's extension.
    const int type = output->getType();
    fields.fileFormat = type == OutputFormat::eFile || type == OutputFormat::eGallery ? output->fileFormat : -1;
    return true;
}
