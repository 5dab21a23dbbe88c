#include "tasks/assets/ReadyWait.h"

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetRequestor.h"

#include <QDebug>

ReadyWait::ReadyWait(Asset* asset) : m_asset(asset) {}

ReadyWait::~ReadyWait()
{
    delete m_callbacks;
}

void ReadyWait::go()
{
    if (m_callbacks)
        return;
    m_callbacks = new AssetCallbackList(BaseAssetPtr(m_asset));
    const QList<AssetRequestor*> requestors = m_asset->assetRequestors();
    if (requestors.isEmpty()) {
        delete m_callbacks;
        m_callbacks = nullptr;
        m_asset->requestorsReady(0);
        return;
    }
    m_requestors.clear();
    for (AssetRequestor* requestor : requestors)
        m_requestors.insert(requestor->basePriority(), requestor);
    // The highest key; among equal keys the one inserted first.
    m_current = std::prev(m_requestors.end());
    m_active = true;
    m_stopLower = false;
    m_threshold = -1;
    askCurrent();
}

void ReadyWait::askCurrent()
{
    m_current.value()->assetWantsToChange(BaseAssetPtr(m_asset), this);
}

void ReadyWait::submitState(TMRequestor*, ReadyStates state)
{
    if (!m_active) {
        qWarning("ReadyWait::submitState() without an open cycle");
        return;
    }
    if (m_callbacks) {
        // A fresh snapshot: requestors that went away meanwhile are skipped.
        delete m_callbacks;
        m_callbacks = new AssetCallbackList(BaseAssetPtr(m_asset));
    }
    if (state == NotYet)
        return;
    if (state == ReadyStop) {
        m_stopLower = true;
        m_threshold = m_current.key();
    }
    if (m_current == m_requestors.begin()) {
        finish();
        return;
    }
    do {
        --m_current;
    } while (m_current != m_requestors.begin() && !m_callbacks->contains(m_current.value()));
    if ((m_stopLower && m_current.key() < m_threshold) || !m_callbacks->contains(m_current.value())) {
        finish();
        return;
    }
    askCurrent();
}

void ReadyWait::finish()
{
    delete m_callbacks;
    m_callbacks = nullptr;
    // Cleared before the asset applies the change, so that it may open the
    // next cycle from there.
    m_active = false;
    m_asset->requestorsReady(m_threshold);
}
