// The floor for Velmo's empty window: a Qt Widgets program and nothing else,
// showing a window of the same size in the same fonts (a bold title, Chinese
// labels, buttons and a list header in the CJK window font). The characters of
// the first argument, when given, are shown too, so that the floor can draw
// every character Velmo's window draws and read in the same pages of the font.
// It links libcurl as Velmo does, so the libraries that brings are in the floor too.
// It runs until it is ended; the benchmark reads its memory from outside.
#include <curl/curl.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (curl_version() == nullptr) return 1;  // a use, so that the link keeps libcurl
    QApplication app(argc, argv);
    QMainWindow window;
    QFont font = QApplication::font();
    font.setFamilies({"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", font.family()});
    font.setPixelSize(12);
    window.setFont(font);

    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    auto* title = new QLabel("Velmo");
    QFont titleFont;
    titleFont.setPixelSize(28);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QString::fromUtf8("找出删除或拉黑你的微信好友")));
    if (argc > 1) {
        auto* shown = new QLabel(QString::fromUtf8(argv[1]));
        shown->setWordWrap(true);
        layout->addWidget(shown);
    }
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({QString::fromUtf8("编号"), QString::fromUtf8("微信名称"), QString::fromUtf8("性别"),
                                     QString::fromUtf8("备注名称")});
    auto* list = new QTreeView;
    list->setModel(&model);
    layout->addWidget(list);
    layout->addWidget(new QPushButton(QString::fromUtf8("登录")));
    layout->addWidget(new QPushButton(QString::fromUtf8("开始群发")));
    window.setCentralWidget(client);
    window.resize(865, 725);
    window.show();
    return app.exec();
}
