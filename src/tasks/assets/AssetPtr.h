// Counted handles to assets. Each handle holds one reference on its asset.
// AssetPtr<T> is typed: made from another handle it holds the asset only if
// it is a T, and is null otherwise. A handle of an incomplete asset class can
// be declared, copied and passed on; only typed access needs the class.
#pragma once

#include <QtGlobal>

class Asset;

class BaseAssetPtr
{
public:
    BaseAssetPtr() = default;
    BaseAssetPtr(Asset* asset);
    BaseAssetPtr(const BaseAssetPtr& other);
    BaseAssetPtr(BaseAssetPtr&& other) noexcept : m_asset(other.m_asset) { other.m_asset = nullptr; }
    virtual ~BaseAssetPtr();

    BaseAssetPtr& operator=(const BaseAssetPtr& other);
    BaseAssetPtr& operator=(BaseAssetPtr&& other) noexcept;

    Asset* get() const { return m_asset; }
    Asset* operator->() const { return m_asset; }
    bool isNull() const { return !m_asset; }
    explicit operator bool() const { return m_asset != nullptr; }
    void reset();

    friend bool operator==(const BaseAssetPtr& a, const BaseAssetPtr& b) { return a.m_asset == b.m_asset; }
    friend bool operator!=(const BaseAssetPtr& a, const BaseAssetPtr& b) { return a.m_asset != b.m_asset; }

protected:
    Asset* m_asset = nullptr;
};

// What functions return to hand an asset over.
class AssetRef : public BaseAssetPtr
{
public:
    using BaseAssetPtr::BaseAssetPtr;
    AssetRef() = default;
    AssetRef(const BaseAssetPtr& other) : BaseAssetPtr(other) {}
};

template <class T> class AssetPtr : public BaseAssetPtr
{
public:
    AssetPtr() = default;
    AssetPtr(T* asset) : BaseAssetPtr(static_cast<Asset*>(asset)) {}
    AssetPtr(const AssetPtr& other) = default;
    AssetPtr(AssetPtr&& other) noexcept = default;
    // Holds the asset only if it is a T; otherwise null, without a reference.
    AssetPtr(const BaseAssetPtr& other) : BaseAssetPtr(dynamic_cast<T*>(other.get())) {}
    AssetPtr& operator=(const AssetPtr& other) = default;
    AssetPtr& operator=(AssetPtr&& other) noexcept = default;
    AssetPtr& operator=(const BaseAssetPtr& other) { return *this = AssetPtr(other); }

    T* get() const { return static_cast<T*>(m_asset); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
};

// Bookkeeping shared by the typed child handles.
class ChildAssetPtrBase
{
public:
    explicit ChildAssetPtrBase(Asset* owner) : m_owner(owner) {}
    ChildAssetPtrBase(const ChildAssetPtrBase&) = delete;
    ChildAssetPtrBase& operator=(const ChildAssetPtrBase&) = delete;
    virtual ~ChildAssetPtrBase() { reset(); }

    Asset* owner() const { return m_owner; }
    bool isNull() const { return !m_child; }
    explicit operator bool() const { return m_child != nullptr; }
    void reset() { setChild(nullptr); }

protected:
    // Takes a reference on the new child and counts it on the owner; lets the
    // old child go the other way round.
    void setChild(Asset* child);

    Asset* m_owner;
    Asset* m_child = nullptr;
};

// A parent's handle to one of its children. The child holds a reference back
// on the parent (its parent handle); counting the child handles on the owner
// lets the owner tell when only its own children still refer to it.
template <class T> class ChildAssetPtr : public ChildAssetPtrBase
{
public:
    explicit ChildAssetPtr(Asset* owner) : ChildAssetPtrBase(owner) {}

    ChildAssetPtr& operator=(T* child)
    {
        setChild(static_cast<Asset*>(child));
        return *this;
    }
    ChildAssetPtr& operator=(const BaseAssetPtr& child)
    {
        setChild(static_cast<Asset*>(dynamic_cast<T*>(child.get())));
        return *this;
    }

    T* get() const { return static_cast<T*>(m_child); }
    T* operator->() const { return get(); }
    AssetPtr<T> ptr() const { return AssetPtr<T>(get()); }
};
