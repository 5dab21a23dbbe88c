// The one host under which the program names its own namespaces: the XMP
// namespaces of settings and metadata, and the property scribes' XML
// documents. A namespace is this base followed by a path such as
// "TarvelToplevel/5.0/". A macro, so namespace names can be string literals.
#pragma once

#define ZANDREL_NAMESPACE_BASE "http://ns.zandrel.org/"

constexpr const char* kNamespaceBase = ZANDREL_NAMESPACE_BASE;
