// Pictures of the start form and of the run view during a run, written beside
// the test program for looking at.
#include <QImage>

#include "Screenshot.h"
#include "ViewRig.h"

namespace {
using namespace viewtest;

void Save(QWidget& w, const std::string& name) {
    const QImage image = testutil::SaveScreenshot(w, LR_SCREENSHOT_DIR, name);
    ASSERT_FALSE(image.isNull()) << name;
    // Something was drawn: the image is not of one colour.
    const QRgb first = image.pixel(5, 30);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 4)
        for (int x = 0; x < image.width() && !varied; x += 4) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name;
}

using ViewScreenshotTest = ViewTest;

TEST_F(ViewScreenshotTest, StartFormAndRunViewDuringARun) {
    MakeList({Sub{"Абрамов", "2000001"}, Sub{"Борисов", "2000002"}, Sub{"Волков", "2000003"},
              Sub{"Громов", "2000004"}},
             1, "Дежурные");
    MakeList({Sub{"Дмитриев", "2000005"}}, 7, "Руководство");
    MakeList({Sub{"Егоров", "2000006"}}, 20, "Охрана");
    MakeViews();
    start->resize(1100, 560);
    Save(*start, "start_form.png");

    view->resize(1400, 300);
    view->show();
    QCoreApplication::processEvents();
    StartHot(1);
    Tick();
    Tick();
    lines.Finish(1, CALL_RESULT_NOTIFIED);
    lines.Finish(2, CALL_RESULT_BUSY);
    Tick();
    Save(*view, "run_view.png");
}

}  // namespace
