#include "TestRegistry.h"

#include "RowFixtures.h"
#include "features/chat/ChatItemView.h"
#include "features/chat/ToolCard.h"
#include "shared/markdown/RichTextLabel.h"

#include <QAbstractScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ChatItem)

namespace {

ChatItem tool(std::optional<ToolPayload> payload, const QString& name, std::optional<QString> output)
{
    ChatItem item = RowFixtures::item(ChatItem::Kind::tool, name);
    item.detail = u"src/features/chat/a/long/path/to/some/file.cpp"_s;
    item.payload = std::move(payload);
    item.output = std::move(output);
    return item;
}

} // namespace

class HeightsTest : public QObject {
    Q_OBJECT

private slots:
    void heightForWidthMatchesLayout_data()
    {
        QTest::addColumn<ChatItem>("item");
        QTest::addColumn<bool>("open");
        const QString para = u"A paragraph that is long enough to wrap at the narrower of the two widths we try, "
                             "and then some more words. "_s;
        QTest::newRow("user") << RowFixtures::item(ChatItem::Kind::user, para + u"\n\nsecond"_s) << false;
        QTest::newRow("assistant") << RowFixtures::item(ChatItem::Kind::assistant,
                                                        u"# Title\n\n"_s + para + u"\n\n- one\n- two\n\n```cpp\nint x;\n```\n"_s)
                                   << false;
        QTest::newRow("notice") << RowFixtures::item(ChatItem::Kind::notice, para) << false;
        QTest::newRow("error") << RowFixtures::item(ChatItem::Kind::error, para + para) << false;
        QTest::newRow("summary") << RowFixtures::item(ChatItem::Kind::summary, u"12s · 3 turns"_s) << false;
        QTest::newRow("tool closed") << tool(ToolPayload::Command{u"ls"_s}, u"Bash"_s, std::nullopt) << false;
        QTest::newRow("command open") << tool(ToolPayload::Command{u"make all"_s}, u"Bash"_s, para.repeated(20))
                                      << true;
        QTest::newRow("edit open") << tool(ToolPayload::Edit{u"a.c"_s, {TextEdit{u"a\nb"_s, u"a\nc\nd"_s},
                                                                      TextEdit{{}, u"x"_s}}},
                                           u"Edit"_s, u"ok"_s)
                                   << true;
        QTest::newRow("write open") << tool(ToolPayload::Write{u"w.txt"_s, u"line\n"_s.repeated(100)}, u"Write"_s,
                                            para)
                                    << true;
        QTest::newRow("todos") << tool(ToolPayload::Todos{{TodoItem{para, u"completed"_s}, TodoItem{u"b"_s, u"x"_s}}},
                                       u"TodoWrite"_s, std::nullopt)
                               << true;
        QTest::newRow("files open") << tool(ToolPayload::Files{{u"a.txt"_s, u"b/c.txt"_s}}, u"apply_patch"_s, u""_s)
                                    << true;
        QTest::newRow("detail open") << tool(std::nullopt, u"Read"_s, para) << true;
    }

    // The height a row reports before it was ever shown is the height it gets in a
    // column at that width, and nothing inside it is cut.
    void heightForWidthMatchesLayout()
    {
        QFETCH(ChatItem, item);
        QFETCH(bool, open);
        for (const int width : {360, 760}) {
            auto* row = new ChatItemView(item, AgentKind::claude, true, nullptr);
            if (open && !row->toolCard()->isOpen())
                row->toolCard()->toggle();
            const int reported = row->heightForWidth(width);

            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(row);
            column->addStretch(1);
            window.resize(width, 3000);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();

            QCOMPARE(row->width(), width);
            QCOMPARE(row->height(), reported);
            QCOMPARE(row->heightForWidth(width), reported);
            for (RichTextLabel* label : row->findChildren<RichTextLabel*>()) {
                if (!label->isVisible() || !label->wrapping() || qobject_cast<QAbstractScrollArea*>(label->parentWidget()->parentWidget()))
                    continue;
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(label->toPlainText().left(40)));
                QVERIFY(label->mapTo(row, QPoint(0, label->height())).y() <= row->height());
            }
        }
    }
};

QM_TEST(HeightsTest)
#include "heights.moc"
