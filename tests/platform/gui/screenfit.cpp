#include "TestRegistry.h"

#include "platform/gui/ScreenFit.h"

#include <QTest>

// Where a framed window goes so that its frame lies on the free part of the screen.
class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void fitted_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("contents");
        // A title bar of 20, borders of 1 and a bottom edge of 5; the minimum 980 x 620.
        QTest::newRow("taller than the screen") << QRect(0, 0, 1282, 745) << QRect(0, 0, 1280, 720)
                                                << QRect(1, 20, 1278, 695);
        QTest::newRow("fits already") << QRect(100, 50, 1002, 645) << QRect(0, 0, 1280, 720)
                                       << QRect(101, 70, 1000, 620);
        QTest::newRow("past the right and bottom edges") << QRect(400, 200, 1002, 645) << QRect(0, 0, 1280, 720)
                                                         << QRect(279, 95, 1000, 620);
        QTest::newRow("above and left of the screen") << QRect(-30, -10, 1002, 645) << QRect(0, 0, 1280, 720)
                                                      << QRect(1, 20, 1000, 620);
        QTest::newRow("a panel on top") << QRect(0, 0, 1282, 745) << QRect(0, 32, 1024, 668)
                                        << QRect(1, 52, 1022, 643);
        QTest::newRow("a second screen to the right") << QRect(1900, 0, 1362, 885) << QRect(1920, 0, 1280, 720)
                                                      << QRect(1921, 20, 1278, 695);
        // Smaller than the window may be: the minimum, with the title bar on the screen.
        QTest::newRow("smaller than the minimum") << QRect(40, 40, 1282, 745) << QRect(0, 0, 800, 600)
                                                  << QRect(1, 20, 980, 620);
    }

    void fitted()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, contents);
        QCOMPARE(ScreenFit::fitted(frame, QMargins(1, 20, 1, 5), available, QSize(980, 620)), contents);
    }
};

QM_TEST(ScreenFitTest)
#include "screenfit.moc"
