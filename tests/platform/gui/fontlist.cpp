#include "TestRegistry.h"

#include "platform/gui/FontListPreload.h"
#include "shared/theme/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

#include <optional>

// Qt's list of fonts read on a thread of its own at start, and the interface's families
// chosen without it.
class FontListPreloadTest : public QObject {
    Q_OBJECT

private slots:
    // First in this process, so that nothing has read Qt's list yet: fonts resolved on this
    // thread while the list is being read wait for it and come out as they do afterwards.
    void fontsAskedForMeanwhile()
    {
        QString ui, mono, bold;
        {
            const FontListPreload preload;
            ui = QFontInfo(Fonts::ui(13)).family();
            mono = QFontInfo(Fonts::mono(12)).family();
            bold = QFontInfo(Fonts::ui(11, QFont::DemiBold)).family();
        }
        QVERIFY(!ui.isEmpty());
        QCOMPARE(ui, QFontInfo(Fonts::ui(14)).family());
        QCOMPARE(mono, QFontInfo(Fonts::mono(11)).family());
        QCOMPARE(bold, ui);
        QVERIFY(QFontDatabase::families().contains(Fonts::uiFamily(), Qt::CaseInsensitive));
        QVERIFY(QFontDatabase::families().contains(Fonts::monoFamily(), Qt::CaseInsensitive));
    }

    // The family check gives Qt's own answer: case aside, a font's every family name, no
    // aliases (but fontconfig's generic families, as Qt names them) and no names that differ in
    // blanks.
    void sameAnswerAsQtsList_data()
    {
        QTest::addColumn<QString>("family");
        for (const char* name : {"Inter", "inter", "JetBrains Mono", "JETBRAINS MONO", "JetBrainsMono",
                                 "Inter Semi Bold", "DejaVu Sans", "Sans", "sans serif", "Serif", "monospace", "Quillmere No Such Family", ""})
            QTest::newRow(*name ? name : "empty") << QString::fromUtf8(name);
    }

    void sameAnswerAsQtsList()
    {
        QFETCH(QString, family);
        const std::optional<bool> installed = FontListPreload::hasFamily(family);
        QVERIFY(installed.has_value());
        QCOMPARE(*installed, QFontDatabase::families().contains(family, Qt::CaseInsensitive));
    }
};

QM_TEST(FontListPreloadTest)
#include "fontlist.moc"
