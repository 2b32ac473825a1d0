/*
 * Answers message boxes and file dialogs, either with Qt dialogs or, unattended, with a line on
 * stderr and a fixed reply. CFileDialog collects a request, and DoModal hands it to the installed
 * prompts object. CQtPrompts sets up its dialog through ConfigureFileDialog, which replaces Qt's
 * name filtering by the request's own patterns. Filter strings are split once by
 * ParseFilterString, and the dialog and FilterMatches translate the patterns through the same
 * helper, so they agree on what "*.*" means.
 */
#include "GuiPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#include "Wnd.h"

// Null when the installed prompts object does not offer the window-based interface; DoModal then
// answers as cancelled.
IGuiPrompts* InstalledGuiPrompts() {
    return dynamic_cast<IGuiPrompts*>(&UserPrompts());
}

// Splits at the bars, then reads label and pattern list in pairs: "Text|*.txt;*.log|All|*.*||"
// gives "Text" with two patterns and "All" with one.
std::vector<FileFilter> ParseFilterString(const std::string& filter) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Keeps a last part that has no closing bar.
    if (!cur.empty())
        parts.push_back(cur);
    std::vector<FileFilter> out;
    // A label left without a pattern part is ignored; an empty label, as a doubled bar makes, ends
    // the list.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        FileFilter f{parts[i], {}};
        std::string pat;
        // The added semicolon flushes the last pattern through the same branch as the others.
        // Spaces are dropped, so "*.txt; *.log" works too.
        for (char c : parts[i + 1] + ";") {
            if (c == ';') {
                if (!pat.empty())
                    f.patterns.push_back(pat);
                pat.clear();
            } else if (c != ' ') {
                pat += c;
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

// "*.*" stands for every name, as it did where every name had an extension.
QString LinuxPattern(const std::string& pattern) {
    return pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern);
}

QStringList LinuxPatterns(const FileFilter& filter) {
    QStringList out;
    for (const auto& p : filter.patterns)
        out << LinuxPattern(p);
    return out;
}

}  // namespace

// One matching pattern is enough, and a filter without patterns matches nothing. The expression
// covers the whole name: "*.txt" accepts "A.TXT" but not "a.txt.bak".
bool FilterMatches(const FileFilter& filter, const std::string& fileName) {
    const QString name = QString::fromStdString(fileName);
    for (const QString& p : LinuxPatterns(filter)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

// Looks for a dot in the last path component only: with "txt", "/a.b/report" becomes
// "/a.b/report.txt", while "report.dat", "report." and a path ending in a slash stay as they are.
// defaultExt comes without its dot, which is added here.
std::string ApplyDefaultExt(const std::string& path, const std::string& defaultExt) {
    if (defaultExt.empty())
        return path;
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name.find('.') != std::string::npos)
        return path;
    return path + "." + defaultExt;
}

// ---- real boxes

int CQtPrompts::MessageBoxFor(QWidget* owner, const std::string& text, const std::string& caption,
                              unsigned type) {
    // An open modal widget goes before the active window, so the box belongs to the dialog the
    // user is in. With neither, the box has no owner.
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                  : QApplication::activeWindow();
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromStdString(caption));
    // File names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    // type packs two choices: the icon in bits 4 to 7 and the button set in the low four bits, so
    // each switch masks its own part.
    switch (type & 0xF0) {
        case MB_ICONHAND:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    switch (type & 0xF) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // No escape button is named here; a result other than Yes or No becomes IDNO at the
            // end.
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
    }
    // The unattended boxes use the same DefaultAnswer, so where they do not cancel, their reply is
    // the button preselected here.
    switch (DefaultAnswer(type)) {
        case IDCANCEL:
            box.setDefaultButton(QMessageBox::Cancel);
            break;
        case IDYES:
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case IDNO:
            box.setDefaultButton(QMessageBox::No);
            break;
        default:
            if ((type & 0xF) == MB_OKCANCEL)
                box.setDefaultButton(QMessageBox::Ok);
            break;
    }
    // Ok has no case of its own: it reaches the default branch and comes back as IDOK.
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            // A box without Cancel closed by its title bar answers as Escape.
            return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
    }
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    // The non-native dialog filters through its model, which we can make match
    // without regard to case and let "*.*" show every file.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Multiple selection takes precedence over OFN_FILEMUSTEXIST. Both count only when opening; a
    // save dialog must accept a name that does not exist yet.
    dialog.setFileMode(
        request.open && (request.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
        : request.open && (request.flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the option is the reverse of
    // OFN_OVERWRITEPROMPT and is always set for opening.
    dialog.setOption(QFileDialog::DontConfirmOverwrite,
                     request.open || !(request.flags & OFN_OVERWRITEPROMPT));
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!request.title.empty())
        dialog.setWindowTitle(QString::fromStdString(request.title));
    if (!request.defaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));

    QStringList labels;
    // Runs parallel to labels: the index of a label finds its patterns.
    std::vector<QStringList> patterns;
    for (const auto& f : request.filters) {
        labels << QString::fromStdString(f.label);
        patterns.push_back(LinuxPatterns(f));
    }
    if (!labels.isEmpty()) {
        dialog.setNameFilters(labels);
        // An index out of range falls back to the first filter: with three filters, 3 or -1
        // selects 0.
        const int sel = request.selectedFilter >= 0 && request.selectedFilter < labels.size()
                            ? request.selectedFilter
                            : 0;
        dialog.selectNameFilter(labels[sel]);
    }
    // The model is an internal child of the dialog, so it may be missing; apply then does nothing.
    QPointer<QFileSystemModel> model = dialog.findChild<QFileSystemModel*>();
    QPointer<QFileDialog> guard(&dialog);
    // Captures by value because the copy in the connection below runs after this function has
    // returned. The guarded pointers cover a timer that fires once the dialog is gone. Of two
    // equal labels, indexOf finds the first.
    auto apply = [guard, model, labels, patterns] {
        if (!guard || !model)
            return;
        const int idx = labels.indexOf(guard->selectedNameFilter());
        if (idx >= 0)
            model->setNameFilters(patterns[idx]);
    };
    // Puts the patterns in place for the filter selected above, before the user changes anything.
    apply();
    // The dialog sets the label's own patterns when the choice changes; ours
    // replace them once it has.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [apply] { QTimer::singleShot(0, apply); });

    if (!request.initialName.empty()) {
        // An absolute name sets both folder and file. From a relative one such as "sub/a.txt" only
        // "a.txt" is used and the folder stays as it was.
        const QFileInfo fi(QString::fromStdString(request.initialName));
        if (fi.isAbsolute())
            dialog.setDirectory(fi.absolutePath());
        dialog.selectFile(fi.fileName());
    }
}

std::optional<std::string> CQtPrompts::FileDialog(QWidget* owner,
                                                  const FileDialogRequest& request) {
    if (!owner)
        owner = QApplication::activeWindow();
    QFileDialog dialog(owner);
    ConfigureFileDialog(dialog, request);
    // Acceptance without a selected file counts as cancelled, so first() below has an element to
    // return.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
}

std::vector<std::string> CQtPrompts::FileDialogMany(QWidget* owner,
                                                    const FileDialogRequest& request) {
    if (!owner)
        owner = QApplication::activeWindow();
    QFileDialog dialog(owner);
    // Works on a copy, as the caller's request is const. The added flag takes effect only if the
    // request is for opening.
    FileDialogRequest many = request;
    many.flags |= OFN_ALLOWMULTISELECT;
    ConfigureFileDialog(dialog, many);
    std::vector<std::string> paths;
    if (dialog.exec() == QDialog::Accepted)
        for (const QString& f : dialog.selectedFiles())
            paths.push_back(QFileInfo(f).absoluteFilePath().toStdString());
    // Empty after a cancel; callers get no separate signal.
    return paths;
}

// ---- unattended boxes

int CUnattendedPrompts::MessageBoxFor(QWidget*, const std::string& text, const std::string& caption,
                                      unsigned type) {
    // A box that offers Cancel is answered IDCANCEL whatever default button type names; the others
    // get DefaultAnswer. The text goes to stderr either way, marked when it was cancelled.
    const unsigned buttons = type & 0xF;
    const bool cancel = buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL;
    std::fprintf(stderr, "%s: %s%s\n", caption.c_str(), text.c_str(), cancel ? " [cancelled]" : "");
    if (cancel)
        return IDCANCEL;
    return DefaultAnswer(type);
}

std::optional<std::string> CUnattendedPrompts::FileDialog(QWidget*,
                                                          const FileDialogRequest& request) {
    // A request without a title is logged under a general name.
    std::fprintf(stderr, "%s [cancelled]\n",
                 request.title.empty() ? "file dialog" : request.title.c_str());
    return std::nullopt;
}

// ---- CFileDialog

CFileDialog::CFileDialog(bool openFileDialog, const char* defaultExt, const char* fileName,
                         unsigned flags, const char* filter, CWnd* parent)
    : m_pParent(parent) {
    // Null is accepted for defaultExt, fileName and filter and leaves that part of the request
    // empty. One leading dot is removed, so ".txt" and "txt" mean the same.
    m_request.open = openFileDialog;
    m_request.defaultExt = defaultExt ? defaultExt : "";
    if (!m_request.defaultExt.empty() && m_request.defaultExt[0] == '.')
        m_request.defaultExt.erase(0, 1);
    m_request.initialName = fileName ? fileName : "";
    m_request.flags = flags;
    if (filter)
        m_request.filters = ParseFilterString(filter);
}

int CFileDialog::DoModal() {
    IGuiPrompts* prompts = InstalledGuiPrompts();
    if (!prompts) {
        std::fprintf(stderr, "no file dialog without a window\n");
        return IDCANCEL;
    }
    // window() climbs from the parent to its top-level window. A null owner is allowed: CQtPrompts
    // then takes the active window.
    QWidget* owner =
        m_pParent && m_pParent->GetSafeHwnd() ? m_pParent->GetSafeHwnd()->window() : nullptr;
    auto path = prompts->FileDialog(owner, m_request);
    // Returns before m_strPathName is assigned, so a cancelled dialog leaves the earlier path in
    // place.
    if (!path)
        return IDCANCEL;
    m_strPathName = *path;
    return IDOK;
}
