// Shows the folder dialog's file table (a dozen files in a scroll area) above a row of all 23
// glyph buttons in a real window, and saves a picture of the window so that a person can
// check how the table reads. Usage: tabla_screenshot OUT.png [GLYPHS_ZOOMED.png]
#include "uDataModule2.h"
#include "uTablaDataSetGenerico.h"

#include "RecordingUI.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace redumiro;

namespace {

std::unique_ptr<TDataSetStringGrid> DozenFiles()
{
    const char* files[] = {"IMG_0001.JPG", "IMG_0002.JPG", "playa_agosto.jpg", "cumpleaños_abuela.jpeg",
                           "DSC04417.JPG", "DSC04418.JPG", "paisaje nevado.jpg", "retrato.JPEG",
                           "vacaciones 2023 (1).jpg", "vacaciones 2023 (2).jpg", "gato.jpg", "zz_último.jpg"};
    auto ds = std::make_unique<TDataSetStringGrid>(TDAofString{"Archivo", "Extensión", "Subir"}, 12, -1);
    for (int r = 0; r < 12; ++r) {
        const std::string name = files[r];
        ds->RecordAt(r)->SetValue(0, name);
        ds->RecordAt(r)->SetValue(1, name.substr(name.rfind('.')));
        ds->RecordAt(r)->SetValue(2, r == 4 || r == 9 ? "0" : "-1");
    }
    return ds;
}

// Every glyph, drawn 6 times larger side by side, to check the pictures one by one.
QImage ZoomedGlyphs()
{
    const int zoom = 6, cell = 16 * zoom + 8;
    QImage sheet(cell * 12, cell * 2, QImage::Format_RGB32);
    sheet.fill(QColor(200, 200, 200));
    QPainter painter(&sheet);
    for (int g = 0; g < 23; ++g) {
        const QImage glyph = DataModule2().ImageList1.GetImage(g).scaled(16 * zoom, 16 * zoom);
        painter.drawImage((g % 12) * cell + 4, (g / 12) * cell + 4, glyph);
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::RecordingUI ui;
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tabla.png");

    QWidget window;
    window.setWindowTitle("Tabla");
    auto* layout = new QVBoxLayout(&window);

    auto* files = new QScrollArea(&window);
    files->setFixedSize(340, 250);
    auto* table = new TTablaDataSetGenerico(files, "tablaArchivos", 2, 1, 0);
    table->SetCheckColumn(2, "Subir");
    files->setWidget(table);
    auto ds = DozenFiles();
    table->LoadDataSet(*ds);
    layout->addWidget(files);

    auto* glyphs = new QScrollArea(&window);
    glyphs->setFixedSize(600, 60);
    auto* glyphTable = new TTablaDataSetGenerico(glyphs, "tablaGlifos", 2, 1, 0);
    TDAofNInt all;
    for (int g = 0; g < 23; ++g)
        all.push_back(g);
    glyphTable->ButtonGlyphs = all;
    glyphTable->ButtonHints = TDAofString(all.size(), "-");
    glyphs->setWidget(glyphTable);
    auto one = std::make_unique<TDataSetStringGrid>(TDAofString{"Glifos"}, 1, -1);
    one->RecordAt(0)->SetValue(0, "0 a 22:");
    glyphTable->LoadDataSet(*one);
    layout->addWidget(glyphs);

    window.show();
    QApplication::processEvents();
    const bool saved = window.grab().save(out);
    if (argc > 2)
        ZoomedGlyphs().save(QString::fromLocal8Bit(argv[2]));
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", qPrintable(out),
                window.width(), window.height());
    return saved ? 0 : 1;
}
