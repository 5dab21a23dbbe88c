// The program's XMP namespaces and the standard ones its metadata uses.
//
// Every prefix that appears in a path handed to the XMP toolkit must be
// registered with the toolkit's process-wide registry, so everything that
// builds, parses or serializes the program's XMP calls registerXMP first.
// The writers of the program's own structures put the prefixes tqx, jset,
// jlay, jreg, jopt and jhis literally into their paths; readers ask the
// toolkit for the prefix registered for a namespace instead.
#pragma once

#include "core/base/BString.h"
#include "core/base/Namespaces.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"

#include <QMap>
#include <QString>

// The program's own namespaces: one host, a fixed path per namespace.
constexpr const char* kXmpNsDmf = ZANDREL_NAMESPACE_BASE "DigitalMasterFile/1.0/";
constexpr const char* kXmpNsCprops = ZANDREL_NAMESPACE_BASE "PrivateCameraProperties/1.0/";
constexpr const char* kXmpNsDmfVersion = ZANDREL_NAMESPACE_BASE "DigitalMasterFileVersion/1.0/";
constexpr const char* kXmpNsTqx = ZANDREL_NAMESPACE_BASE "TarvelToplevel/5.0/";
constexpr const char* kXmpNsTqxp = ZANDREL_NAMESPACE_BASE "TarvelPrivate/5.0/";
constexpr const char* kXmpNsJset = ZANDREL_NAMESPACE_BASE "TarvelSettings/5.0/";
constexpr const char* kXmpNsJopt = ZANDREL_NAMESPACE_BASE "TarvelOpt/5.0/";
constexpr const char* kXmpNsJlay = ZANDREL_NAMESPACE_BASE "TarvelLayers/5.0/";
constexpr const char* kXmpNsJreg = ZANDREL_NAMESPACE_BASE "TarvelRegions/5.0/";
constexpr const char* kXmpNsJhis = ZANDREL_NAMESPACE_BASE "TarvelHistory/5.0/";

// Standard namespaces, as their published schemas name them.
constexpr const char* kXmpNsIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr const char* kXmpNsXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr const char* kXmpNsPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr const char* kXmpNsDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr const char* kXmpNsExif = "http://ns.adobe.com/exif/1.0/";
constexpr const char* kXmpNsTiff = "http://ns.adobe.com/tiff/1.0/";
constexpr const char* kXmpNsLr = "http://ns.adobe.com/lightroom/1.0/";
constexpr const char* kXmpNsXmpRights = "http://ns.adobe.com/xap/1.0/rights/";

// Standard prefix -> namespace name for the metadata value operations:
// Iptc4xmpCore, xap, photoshop, dc, exif, tiff, lr and xmpRights. Empty until
// the first registerXMP, never changed afterwards.
extern QMap<BString, BString> g_schemas;

// Registers the sixteen namespaces (a second registration changes nothing)
// and fills g_schemas on the first call. The packet is not used: the
// registry is process-wide. Safe to call from any thread. Returns true.
bool registerXMP(TXMPMeta<XQString>& meta);

// The namespace name g_schemas holds for a prefix; empty when it holds none.
QString xmpSchemaForPrefix(const QString& prefix);
