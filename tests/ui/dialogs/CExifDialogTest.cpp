// The metadata picking dialog: every field of the catalogue listed by group
// and name, sorted, and the ids of the rows the user chose in selection
// order; the two equal "Exposure Mode" rows, an empty choice and cancelling.
#include "UiTestSupport.h"

#include "SettingsTestSupport.h"
#include "exif/ExifList.h"
#include "ui/dialogs/CExifDialog.h"

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>

namespace {

class CExifDialogTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        uitest::UiFixture::SetUp();
        settingstest::ensureEnvironment();
        ExifList::buildFactoryDefaults();
    }
    // Answers the dialog: selects the rows whose texts are given, in that
    // order, then presses OK or Cancel.
    void answer(const QStringList& rows, bool accept)
    {
        m_runner.onExec = [this, rows, accept](QDialog& dialog) {
            auto& exif = static_cast<CExifDialog&>(dialog);
            QListView* list = exif.ui.listView;
            m_labels.clear();
            for (int row = 0; row < list->model()->rowCount(); ++row)
                m_labels << list->model()->index(row, 0).data().toString();
            for (const QString& text : rows) {
                const int row = m_labels.indexOf(text);
                ASSERT_GE(row, 0) << text.toStdString();
                list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
            }
            if (m_shoot) {
                dialog.show();
                uitest::saveScreenshot(dialog, QStringLiteral("exif-dialog"));
            }
            exif.ui.buttonBox->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        };
    }
    QStringList m_labels;
    bool m_shoot = false;
};

TEST_F(CExifDialogTest, ListsEveryFieldSortedAndReturnsTheChosenIds)
{
    CExifDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Metadata"));
    m_shoot = true;
    answer({QStringLiteral("IPTC:City"), QStringLiteral("GPS:GPS Latitude"), QStringLiteral("Misc:Filename")}, true);
    EXPECT_EQ(dialog.getExifProperties(),
              QStringList({QStringLiteral("City"), QStringLiteral("GPSLatitude"), QStringLiteral("filename")}));
    ASSERT_EQ(m_labels.size(), 87);
    QStringList sorted = m_labels;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(m_labels, sorted);
    EXPECT_TRUE(m_labels.first().startsWith(QStringLiteral("EXIF:")));
    EXPECT_TRUE(m_labels.contains(QStringLiteral("IPTC:Date")));
    EXPECT_EQ(m_labels.count(QStringLiteral("EXIF:Exposure Mode")), 2);
}

TEST_F(CExifDialogTest, EqualRowsEmptyChoiceAndCancel)
{
    CExifDialog dialog;
    answer({QStringLiteral("EXIF:Exposure Mode")}, true);
    EXPECT_EQ(dialog.getExifProperties(), QStringList({QStringLiteral("TIFFTAG_EXPMODE")}));
    answer({}, true);
    EXPECT_TRUE(dialog.getExifProperties().isEmpty());
    answer({QStringLiteral("IPTC:City")}, false);
    EXPECT_TRUE(dialog.getExifProperties().isEmpty());
}

} // namespace
