// Icons of the interface's image files, each file read once per process.
// An icon made from an SVG file parses the whole file just to check it, and
// the windows use the same few dozen files for many buttons, menu entries
// and every new window: the icons made here share one engine per file, and
// with it the pixmaps it renders. GUI thread only.
#pragma once

#include <QIcon>
#include <QString>

// The icon of the image file at `path` (a file or ":/" resource path). A
// missing file gives the blank icon QIcon gives, and is looked for again
// next time.
QIcon sharedIcon(const QString& path);
