// The editors of a print queue's four page formats, one panel each, shown
// on the print dialog's widget stack. A panel shows the settings of its
// format object inside the queue and writes every change straight back: the
// format's values, a fresh page layout, the queue file. No panel keeps
// settings of its own.
//
// Each panel is inert until setQueue() and setConfig() have run. While
// setConfig() (or a chosen print size) fills the controls, m_settingConfig
// keeps the controls' own signals from writing anything.
#pragma once

#include "ui/print/FixedSizeData.h"

#include "ui_ContactFormatWidget.h"
#include "ui_CustomFormatWidget.h"
#include "ui_FixedSizeFormatWidget.h"
#include "ui_NxMFormatWidget.h"

#include <QWidget>

class ContactPrintFormat;
class CustomPrintFormat;
class FixedSizePrintFormat;
class NxMPrintFormat;
class PrintQueue;

class CustomFormatWidget : public QWidget, public Ui::CustomFormatWidget
{
    Q_OBJECT
public:
    explicit CustomFormatWidget(QWidget* parent = nullptr);
    // Takes the queue's custom format and lists its layouts; a stored file
    // that names none of them becomes the first (written at the next save).
    virtual void setQueue(PrintQueue* queue);

public slots:
    virtual void setConfig();
    virtual void saveConfig();

private:
    PrintQueue* m_queue = nullptr;
    CustomPrintFormat* m_format = nullptr;
    bool m_settingConfig = false;
};

class FixedSizeFormatWidget : public QWidget, public Ui::FixedSizeFormatWidget
{
    Q_OBJECT
public:
    explicit FixedSizeFormatWidget(QWidget* parent = nullptr);
    virtual void setQueue(PrintQueue* queue);
    // "Custom" and the named sizes, the one matching the current size
    // selected; false (and an empty combo) without a readable sizes file.
    bool fillSizeCombo();

public slots:
    // Shows the stored values, then saves them as the controls hold them.
    virtual void setConfig();
    virtual void saveConfig();
    // Applies the size chosen in the size combo.
    virtual void updateSizes(int index);
    virtual void scaleModeToggle(bool on);

private:
    void setSizeControlsEnabled(bool enabled);

    bool m_settingConfig = false;
    FixedSizePrintFormat* m_format = nullptr;
    PrintQueue* m_queue = nullptr;
    FixedSizeDataController m_sizes;
};

class NxMFormatWidget : public QWidget, public Ui::NxMFormatWidget
{
    Q_OBJECT
public:
    explicit NxMFormatWidget(QWidget* parent = nullptr);
    virtual void setQueue(PrintQueue* queue);

public slots:
    virtual void setConfig();
    virtual void saveConfig();
    virtual void scaleModeToggle(bool on);

private:
    bool m_settingConfig = false;
    NxMPrintFormat* m_format = nullptr;
    PrintQueue* m_queue = nullptr;
};

class ContactFormatWidget : public QWidget, public Ui::ContactFormatWidget
{
    Q_OBJECT
public:
    explicit ContactFormatWidget(QWidget* parent = nullptr);
    virtual void setQueue(PrintQueue* queue);

public slots:
    virtual void setConfig();
    virtual void saveConfig();
    // The caption in a larger editor; accepted text replaces the caption
    // (and so saves), a cancel changes nothing.
    virtual void editCaption();
    virtual void scaleModeToggle(bool on);

private:
    bool m_settingConfig = false;
    ContactPrintFormat* m_format = nullptr;
    PrintQueue* m_queue = nullptr;
};
