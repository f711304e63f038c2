// Shared set-up of the main-window tests: settings in a temporary folder, the recording seam,
// photos written on demand, and mouse events sent to the panel that handles them.
#pragma once

#include "RecordingUI.h"
#include "ScreenCursor.h"
#include "TJPEGImage.h"
#include "TempFolder.h"
#include "controls.h"
#include "errors.h"
#include "jpeg_fixtures.h"
#include "test_photos.h"
#include "uredumiro.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace redumiro::testing {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("APPDATA", Path("").c_str(), 1);
    }

    void TearDown() override
    {
        form.reset();
        SetScreenCursor(std::nullopt);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                    std::none_of(QApplication::topLevelWidgets().begin(),
                                 QApplication::topLevelWidgets().end(),
                                 [](QWidget* w) { return w->isVisible(); }))
            << "a window was left open";
    }

    std::string Path(const std::string& name) const { return dir.File(name); }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TForm1& Open()
    {
        form = std::make_unique<TForm1>();
        form->show();
        return *form;
    }

    // Writes a quadrant photo and loads it through "Seleccionar foto".
    void LoadPhoto(int width, int height, const std::string& name = "foto.jpg")
    {
        SaveFixture(Path(name), PictureOf(QuadrantBitmap(width, height, width / 2, height / 2)));
        ui.openAnswers.push_back(Path(name));
        form->btLoadFoto->click();
    }

    void Press(int x, int y) { QTest::mousePress(form->Padre, Qt::LeftButton, {}, QPoint(x, y)); }
    void Drag(int x, int y) { QTest::mouseMove(form->Padre, QPoint(x, y)); }
    void Release(int x, int y) { QTest::mouseRelease(form->Padre, Qt::LeftButton, {}, QPoint(x, y)); }
    void DragFromTo(QPoint from, QPoint to)
    {
        Press(from.x(), from.y());
        Drag(to.x(), to.y());
        Release(to.x(), to.y());
    }
    // A move with no button held, as when the pointer passes over the panel.
    void Hover(int x, int y)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), form->Padre->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form->Padre, &move);
    }

    static std::string Text(const QLineEdit* edit) { return EditText(edit); }

    RecordingUI ui;
    TempFolder dir;
    std::unique_ptr<TForm1> form;
};

} // namespace redumiro::testing
