/*
 * Checks how files, folders, images and text reach the draft by paste, by drop and through the
 * file picker. Each test gets a new worktree from init(), while the folder of outside files is
 * shared by all of them. A file already in the worktree is mentioned by its own path; anything
 * from outside is copied to .context/attachments and mentioned there. The paste and the drop run
 * in one test on one worktree, so the drop meets the copies that the paste made.
 */
#include "TestRegistry.h"

#include "ComposerFixture.h"
#include "EventWait.h"

#include <QClipboard>
#include <QFileDialog>
#include <QListView>
#include <QRegularExpression>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>

using namespace Qt::StringLiterals;

class ComposerAttachmentsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ComposerFixture> f;
    QTemporaryDir outside;

    // Returns a new object on each call, and the caller must see to its ownership: the clipboard
    // takes over the one it is given, and the drop keeps its own in a unique_ptr. An unknown kind
    // falls through to plain text.
    QMimeData* data(const QString& kind)
    {
        auto* mime = new QMimeData;
        if (kind == u"worktree file")
            mime->setUrls({QUrl::fromLocalFile(f->w.path + u"/src/app.ts"_s)});
        else if (kind == u"outside file")
            mime->setUrls({QUrl::fromLocalFile(outside.filePath(u"My File.txt"_s))});
        else if (kind == u"folder")
            mime->setUrls({QUrl::fromLocalFile(outside.filePath(u"assets"_s))});
        else if (kind == u"image") {
            // Set as image data with no URL, so there is no source file name to reuse and the
            // attachment gets a pasted-*.png name.
            QImage image(4, 3, QImage::Format_ARGB32);
            image.fill(Qt::red);
            mime->setImageData(image);
        } else if (kind == u"web address")
            // Its path names a file that exists here: it must not be copied.
            mime->setUrls({QUrl(u"http://example.invalid"_s + outside.filePath(u"My File.txt"_s))});
        else
            mime->setText(u"plain words"_s);
        return mime;
    }

private slots:
    void init()
    {
        // A new worktree for each row, so no attachments are left from the row before and the
        // first copy gets its plain name without a number.
        f = std::make_unique<ComposerFixture>(AgentKind::claude, QStringList{u"src/app.ts"_s});
        TurnFixture::writeText(outside.filePath(u"My File.txt"_s), u"mine\n"_s);
        // The file sits one level down, so a copy of the folder that takes only its top level
        // would be noticed.
        QDir().mkpath(outside.filePath(u"assets/inner"_s));
        TurnFixture::writeText(outside.filePath(u"assets/inner/logo.svg"_s), u"<svg/>"_s);
    }
    // Destroys the fixture after each row, which stops the chat and removes the worktree, rather
    // than leaving that to the next init().
    void cleanup() { f.reset(); }

    void pastedAndDropped_data()
    {
        // In the pasted column a * stands for one or more characters. The dropped column is
        // compared literally, and \"note\" alone there means that the drop was refused.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("worktree file") << u"worktree file"_s << u"note @src/app.ts "_s << u"note @src/app.ts "_s;
        QTest::newRow("outside file") << u"outside file"_s << u"note @.context/attachments/My File.txt "_s
                                      << u"note @.context/attachments/My File.txt "_s;
        QTest::newRow("folder") << u"folder"_s << u"note @.context/attachments/assets "_s
                                << u"note @.context/attachments/assets "_s;
        // An image without a file can be pasted but not dropped, so the draft stays as it was.
        QTest::newRow("image") << u"image"_s << u"note @.context/attachments/pasted-*.png "_s << u"note"_s;
        // A web address is text, never a file to copy.
        QTest::newRow("web address") << u"web address"_s << u"notehttp://example.invalid*"_s << u"note"_s;
        QTest::newRow("plain text") << u"plain text"_s << u"noteplain words"_s << u"note"_s;
    }

    void pastedAndDropped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, pasted);
        QFETCH(QString, dropped);
        // The file list is not needed, since no completion is used here.
        auto composer = f->composer(false);

        composer->setDraft(u"note"_s);
        QGuiApplication::clipboard()->setMimeData(data(kind));
        // Puts the cursor behind \"note\" so that the paste is appended. The space before a
        // mention comes from the composer, while plain text is joined directly: \"noteplain
        // words\".
        composer->editor()->moveCursor(QTextCursor::End);
        composer->editor()->paste();
        // escape() turns the * into \\*, which is then replaced by .+, so pasted-*.png matches
        // pasted-1.png but not pasted-.png. The pattern is anchored, so the whole draft has to
        // match.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(pasted).replace(u"\\*"_s, u".+"_s)));
        QVERIFY2(pattern.match(composer->draft()).hasMatch(), qPrintable(composer->draft()));

        // Dropped on the card: taken only with local files, which light the drop outline.
        composer->setDraft(u"note"_s);
        // Made anew because the clipboard owns the object that was pasted.
        std::unique_ptr<QMimeData> mime(data(kind));
        QWidget* card = composer->card();
        const QPoint at = card->rect().center();
        // The event keeps only a pointer to the data, so mime must live until the drop has been
        // handled.
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(card, &enter);
        const bool local = kind == u"worktree file" || kind == u"outside file" || kind == u"folder";
        QCOMPARE(enter.isAccepted(), local);
        QCOMPARE(composer->isDropTargeted(), local);
        // A drop is sent only where the drag was accepted, as Qt itself does; sending it after a
        // refusal would test a case that users cannot reach.
        if (local) {
            QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
            QApplication::sendEvent(card, &drop);
            QVERIFY(drop.isAccepted());
            QVERIFY(!composer->isDropTargeted());
        }
        // The paste above already made a copy with the same name, so the second one gets a number:
        // \"My File.txt\" becomes \"My File-2.txt\", before the extension, and \"assets\" becomes
        // \"assets-2\". A worktree file is not copied and keeps its path.
        QString expected = dropped;
        if (kind == u"outside file")
            expected = u"note @.context/attachments/My File-2.txt "_s;
        else if (kind == u"folder")
            expected = u"note @.context/attachments/assets-2 "_s;
        QCOMPARE(composer->draft(), expected);

        if (kind == u"folder")
            QVERIFY(QFile::exists(f->w.path + u"/.context/attachments/assets/inner/logo.svg"_s));
        // Either state shows that nothing was copied: no attachments folder at all, or an empty
        // one.
        if (kind == u"web address")
            QVERIFY(!QDir(f->w.path + u"/.context/attachments"_s).exists()
                    || QDir(f->w.path + u"/.context/attachments"_s).isEmpty());
    }

    void pickerTakesAFileAndAFolderTogether()
    {
        auto composer = f->composer(false);
        composer->setDraft(u"see"_s);
        // Turns null by itself when the dialog is deleted, which is what the wait further down
        // relies on.
        QPointer<QFileDialog> dialog;
        connect(composer.get(), &Composer::pickerOpened, this,
                [&](QWidget* opened) { dialog = qobject_cast<QFileDialog*>(opened); });
        // Has to return while the dialog is still open, or the steps below could not operate it.
        composer->pickAttachments();
        QVERIFY(dialog);
        // The test reaches into the dialog's list view by its object name, and only Qt's own
        // widget dialog has one.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        dialog->setDirectory(outside.path());
        auto* view = dialog->findChild<QListView*>(u"listView"_s);
        QVERIFY(view);
        // The dialog's model reads the folder in the background, so the rows must have arrived
        // before they are selected. The two are \"My File.txt\" and \"assets\".
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()) == 2, EventWait::defaultTimeoutMs);
        for (int row = 0; row < 2; ++row)
            view->selectionModel()->select(view->model()->index(row, 0, view->rootIndex()),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // As the Open button does.
        static_cast<QDialog*>(dialog.data())->accept();
        QTRY_VERIFY(!dialog);
        // The two mentions are looked for separately, so their order in the draft does not matter.
        const QString draft = composer->draft();
        QVERIFY2(draft.startsWith(u"see @"_s) && draft.endsWith(u' '), qPrintable(draft));
        QVERIFY2(draft.contains(u"@.context/attachments/My File.txt"_s), qPrintable(draft));
        QVERIFY2(draft.contains(u"@.context/attachments/assets"_s), qPrintable(draft));
        QVERIFY(QFile::exists(f->w.path + u"/.context/attachments/assets/inner/logo.svg"_s));
    }
};

QM_TEST(ComposerAttachmentsTest)
#include "attachments.moc"
