/*
 * Checks how ConfigureFileDialog carries a FileDialogRequest over to a QFileDialog. The dialogs
 * are set up but not shown; the first test reads the names that the dialog's own model lists under
 * each filter, the second looks at the options for saving.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>

#include "GuiPrompts.h"

namespace {
QStringList Names(QFileSystemModel* model, const QString& dir) {
    const QModelIndex root = model->index(dir);
    QStringList names;
    for (int i = 0; i < model->rowCount(root); ++i)
        names << model->fileName(model->index(i, 0, root));
    // Makes the result independent of the model's order. This sort puts capitals before small
    // letters, so expected lists have to be written that way: "B.LV5" before "a.lv5".
    names.sort();
    return names;
}

// The names the dialog's model lists in dir once it has read and filtered it
// (the model works in the background): events are processed until the
// listing is the expected one, with a guard against waiting for ever.
QStringList Listed(QFileDialog& dialog, const QString& dir, const QStringList& expected) {
    // The model is an internal child of Qt's own dialog. If there is none, the empty list fails
    // the caller's comparison instead of crashing.
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return {};
    QElapsedTimer guard;
    guard.start();
    QStringList names = Names(model, dir);
    // When the ten seconds run out, the last listing is returned, so the failed comparison shows
    // what was there.
    while (names != expected && guard.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        names = Names(model, dir);
    }
    return names;
}
}  // namespace

TEST(FileDialog, FiltersMatchWithoutCaseAndAllFilesShowsNamesWithoutADot) {
    QTemporaryDir dir;
    for (const char* name : {"a.lv5", "B.LV5", "README", "c.txt"}) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FileDialogRequest request;
    request.open = true;
    request.title = "開く";
    request.filters = {{"ﾌﾟﾗﾆｸｽﾌｧｲﾙ (*.lv5)", {"*.lv5"}}, {"すべてのﾌｧｲﾙ (*.*)", {"*.*"}}};
    request.defaultExt = "lv5";
    request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    // The folder part decides where the dialog starts; no file named x is made.
    request.initialName = (dir.path() + "/x").toStdString();

    QFileDialog dialog;
    ConfigureFileDialog(dialog, request);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "開く");
    EXPECT_EQ(dialog.nameFilters(), QStringList({QString::fromUtf8("ﾌﾟﾗﾆｸｽﾌｧｲﾙ (*.lv5)"),
                                                 QString::fromUtf8("すべてのﾌｧｲﾙ (*.*)")}))
        << "labels kept as given";
    EXPECT_EQ(dialog.defaultSuffix(), "lv5");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    const QStringList lv5{"B.LV5", "a.lv5"};
    EXPECT_EQ(Listed(dialog, dir.path(), lv5), lv5);

    dialog.selectNameFilter(QString::fromUtf8("すべてのﾌｧｲﾙ (*.*)"));
    // selectNameFilter does not send the signal that a user's choice in the list would, so it is
    // sent by hand for anything connected to it.
    emit dialog.filterSelected(dialog.selectedNameFilter());
    const QStringList all{"B.LV5", "README", "a.lv5", "c.txt"};
    EXPECT_EQ(Listed(dialog, dir.path(), all), all);
}

TEST(FileDialog, SaveAsksBeforeReplacingOnlyWhenTold) {
    FileDialogRequest request;
    request.open = false;
    request.flags = OFN_OVERWRITEPROMPT;
    QFileDialog asks;
    ConfigureFileDialog(asks, request);
    EXPECT_EQ(asks.acceptMode(), QFileDialog::AcceptSave);
    // Qt's option is the reverse of the flag: it is off when OFN_OVERWRITEPROMPT is given, and on
    // when the flags are 0.
    EXPECT_FALSE(asks.testOption(QFileDialog::DontConfirmOverwrite));
    request.flags = 0;
    QFileDialog silent;
    ConfigureFileDialog(silent, request);
    EXPECT_TRUE(silent.testOption(QFileDialog::DontConfirmOverwrite));
    QFileDialog plain;
    plain.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(silent.windowTitle(), plain.windowTitle()) << "no title: the platform's own";
}
