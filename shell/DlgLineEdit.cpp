/*
 * Builds the dialogs that edit one channel's record. CDlgChannelPage turns a page description into
 * form controls, keyed by field name and bound to a shared CChannelSettings. CDlgTlfSheet puts one
 * such page per description of a type into tabs, and CDlgLineEdit is the main editor whose extra
 * button opens that sheet or the automatic-notification setup. Values move Load, then Show into
 * the controls, then TakeValues back, then Store into the table on OK. Until TakeValues runs, the
 * operator's edits live only in the controls. Read-only state is fixed at construction and keeps
 * OK disabled.
 */
#include "shell/DlgLineEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/MessageService.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/DialogRunner.h"
#include "shell/DlgMainSetup.h"

namespace {
// Both helpers convert through UTF-8, which is how QString::fromStdString and toStdString read and
// write std::string.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

// ---------------------------------------------------------------- a page

CDlgChannelPage::CDlgChannelPage(const ChannelPage& page, CChannelSettings& values, bool readOnly, QWidget* parent)
    : QWidget(parent), m_page(page), m_values(values) {
    setObjectName(page.className);
    auto* form = new QFormLayout(this);
    // Holds the one-character edit made for the previous control until the next edit is made, so
    // both share one row under the number's label; the key edit gets no row of its own.
    QWidget* pendingSymbol = nullptr;  // a one-character key shown in the row of the number after it
    for (size_t index = 0; index < page.controls.size(); ++index) {
        const ChannelControl& c = page.controls[index];
        // True only for a one-character Text directly followed by a Number. For example, [Text
        // maxChars 1, Number] gives one row holding a 40-pixel key edit and then the number edit,
        // while a Text with maxChars 2 gets its own row. The index + 1 test keeps the last control
        // from reading past the end.
        const bool keyOfNext = c.kind == ChannelKind::Text && c.maxChars == 1 && index + 1 < page.controls.size() &&
                               page.controls[index + 1].kind == ChannelKind::Number;
        QWidget* w = nullptr;
        switch (c.kind) {
        case ChannelKind::Check: {
            auto* box = new QCheckBox(c.label, this);
            form->addRow(box);
            w = box;
            break;
        }
        case ChannelKind::Choice: {
            auto* group = new QGroupBox(c.label, this);
            auto* gl = new QVBoxLayout(group);
            // The button group makes the radios exclusive. Show, TakeValues and Type find the
            // radios by their order among the group box's children, which is the order of the
            // options, so a stored "2" means the third option.
            auto* buttons = new QButtonGroup(group);
            for (size_t i = 0; i < c.options.size(); ++i) {
                auto* r = new QRadioButton(c.options[i], group);
                buttons->addButton(r, static_cast<int>(i));
                gl->addWidget(r);
            }
            form->addRow(group);
            w = group;
            break;
        }
        // Every kind other than Check and Choice becomes a line edit, so File and any other kind
        // end up here too.
        default: {
            auto* edit = new QLineEdit(this);
            // A maxChars of zero or less leaves Qt's default length limit in place.
            if (c.maxChars > 0) edit->setMaxLength(c.maxChars);
            if (c.kind == ChannelKind::Digits)
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            if (c.kind == ChannelKind::Number) {
                // The dial-number filter runs on every change.
                connect(edit, &QLineEdit::textEdited, this, [this, edit, field = std::string(c.field)] {
                    // The raw text goes into the settings, and the value read back is the filtered
                    // one. The edit is rewritten only when the two differ, so an unchanged entry
                    // keeps its cursor where it was.
                    m_values.Set(field, S(edit->text()));
                    const QString filtered = Q(m_values.Get(field));
                    if (filtered != edit->text()) edit->setText(filtered);
                });
            }
            // Read-only edits can still be selected and copied; the disabling further down skips
            // the edit kinds.
            edit->setReadOnly(readOnly);
            w = edit;
            if (keyOfNext) {
                edit->setFixedWidth(40);
                pendingSymbol = edit;
            } else if (pendingSymbol) {
                auto* row = new QWidget(this);
                auto* rl = new QHBoxLayout(row);
                rl->setContentsMargins(0, 0, 0, 0);
                rl->addWidget(pendingSymbol);
                rl->addWidget(edit);
                form->addRow(c.label, row);
                pendingSymbol = nullptr;
            } else {
                form->addRow(c.label, edit);
            }
            break;
        }
        }
        if (readOnly && c.kind != ChannelKind::Text && c.kind != ChannelKind::Digits && c.kind != ChannelKind::Number &&
            c.kind != ChannelKind::File)
            w->setEnabled(false);
        // A later control with the same field name replaces the earlier one here, so Control, Show
        // and TakeValues reach only the last.
        m_controls[c.field] = w;
    }
}

// Returns null for an unknown field. qobject_cast of null gives null, so the callers then touch no
// control.
QWidget* CDlgChannelPage::Control(const std::string& field) const {
    auto it = m_controls.find(field);
    return it == m_controls.end() ? nullptr : it->second;
}

void CDlgChannelPage::Show() {
    for (const ChannelControl& c : m_page.controls) {
        QWidget* w = Control(c.field);
        const std::string v = m_values.Get(c.field);
        // Only "1" checks the box; any other value, the empty one included, leaves it unchecked.
        if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(v == "1");
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(Q(v));
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const auto radios = group->findChildren<QRadioButton*>();
            // An empty value selects the first option; an index outside the options leaves every
            // radio as it was.
            const int index = v.empty() ? 0 : std::stoi(v);
            if (index >= 0 && index < radios.size()) radios[index]->setChecked(true);
        }
    }
}

void CDlgChannelPage::TakeValues() {
    for (const ChannelControl& c : m_page.controls) {
        QWidget* w = Control(c.field);
        // Logical fields are always written back as "1" or "0", whatever form they were read in.
        if (auto* box = qobject_cast<QCheckBox*>(w)) m_values.Set(c.field, box->isChecked() ? "1" : "0");
        if (auto* edit = qobject_cast<QLineEdit*>(w)) m_values.Set(c.field, S(edit->text()));
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const auto radios = group->findChildren<QRadioButton*>();
            // When no radio is checked, the field keeps the value it had.
            for (int i = 0; i < radios.size(); ++i)
                if (radios[i]->isChecked()) m_values.Set(c.field, std::to_string(i));
        }
    }
}

// Unlike Show, an edit here also emits textEdited, so a Number field passes through the
// dial-number filter just as typed text would.
void CDlgChannelPage::Type(const std::string& field, const std::string& text) {
    QWidget* w = Control(field);
    if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(text == "1");
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(Q(text));
        emit edit->textEdited(edit->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        const auto radios = group->findChildren<QRadioButton*>();
        const int index = std::stoi(text);
        if (index >= 0 && index < radios.size()) radios[index]->setChecked(true);
    }
}

// ---------------------------------------------------------------- the sheet

CDlgTlfSheet::CDlgTlfSheet(CFoxTblLines& table, int line, int type, bool readOnly, QWidget* parent)
    : QDialog(parent), m_table(table), m_nLine(line), m_bReadOnly(readOnly || g_ViewOnly != 0) {
    setWindowTitle(Q(CChannelSettings::CaptionFor(type)));
    auto* layout = new QVBoxLayout(this);
    // The pages are built and shown even when loading fails; only the OK button reflects the
    // result.
    const bool loaded = m_values.Load(table, line, type);
    const auto pages = CChannelSettings::PagesFor(type);
    m_tabs = new QTabWidget(this);
    // Every page reads and writes the same m_values, and each page is shown once, here.
    for (const ChannelPage* p : pages) {
        auto* page = new CDlgChannelPage(*p, m_values, m_bReadOnly, m_tabs);
        page->Show();
        m_pages.push_back(page);
        m_tabs->addTab(page, p->caption);
    }
    // The level dialog is one page without tabs.
    if (pages.size() == 1) m_tabs->tabBar()->hide();
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    // OK is enabled only when the record loaded and the sheet is not read-only; m_bReadOnly
    // already includes g_ViewOnly.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(loaded && !m_bReadOnly);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CDlgChannelPage* CDlgTlfSheet::Page(int index) const {
    // An out-of-range index gives null.
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CDlgTlfSheet::PageCount() const { return static_cast<int>(m_pages.size()); }

// In read-only mode nothing is taken and false is returned, so accept never closes the sheet.
// Every page's controls are copied before Store, so the record gets the edits of all tabs. On
// refusal, Store's reason is shown and the sheet stays open.
bool CDlgTlfSheet::StorePages() {
    if (m_bReadOnly) return false;
    for (CDlgChannelPage* p : m_pages) p->TakeValues();
    std::string why;
    if (!m_values.Store(m_table, m_nLine, &why)) {
        AfxMessageBox(why, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CDlgTlfSheet::accept() {
    if (StorePages()) QDialog::accept();
}

// ---------------------------------------------------------------- the editor

CDlgLineEdit::CDlgLineEdit(int line, bool readOnly, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Редактирование настроек канала");
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(99);
    form->addRow("Название", m_name);
    m_type = new QComboBox(this);
    // The type list is built for this line number.
    for (const auto& t : CLineEditor::TypeItems(line)) m_type->addItem(Q(t));
    form->addRow("Тип", m_type);
    m_hranday = new QLineEdit(this);
    m_hranday->setMaxLength(3);
    m_hranday->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_hranday));
    form->addRow("Срок хранения, суток", m_hranday);
    m_mintime = new QLineEdit(this);
    m_mintime->setMaxLength(3);
    m_mintime->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_mintime));
    form->addRow("Минимальная длительность записи, сек.", m_mintime);
    m_autoDelete = new QCheckBox("Удалять автоматически по истечении срока хранения", this);
    form->addRow(m_autoDelete);
    m_more = new QPushButton("Дополнительные \n     настройки", this);
    form->addRow(m_more);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    m_ok = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_more, &QPushButton::clicked, this, [this] { OnMoreSettings(); });
    // Records the new type in the logic at once, so MoreSettingsEnabled judges the type now
    // chosen, not the stored one.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_logic.m_nTypeIndex = i;
        m_more->setEnabled(m_logic.MoreSettingsEnabled());
    });

    // Default runner for the extra-settings dialog; replacing m_runMore changes how OnMoreSettings
    // opens it.
    m_runMore = [](QDialog& d) { return RunModal(d); };
    const bool opened = m_logic.Open(m_table, line);
    // ORing after Open keeps any read-only state Open set, and the caller's flag can only add to
    // it.
    m_logic.m_bReadOnly = m_logic.m_bReadOnly || readOnly;
    if (!opened) {
        m_ok->setEnabled(false);
        m_more->setEnabled(false);
        if (line == 0) AfxMessageBox(CChannelSettings::kNoRecord);
        return;
    }
    {
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(m_logic.m_nTypeIndex);
    }
    m_name->setText(Q(m_logic.m_strName));
    m_hranday->setText(Q(m_logic.m_strHranday));
    m_mintime->setText(Q(m_logic.m_strMintime));
    m_autoDelete->setChecked(m_logic.m_bAutoDelete);
    m_more->setEnabled(m_logic.MoreSettingsEnabled());
    // In read-only mode the extra-settings button keeps the state MoreSettingsEnabled gave it, so
    // the extra settings can still be viewed; they open read-only.
    if (m_logic.m_bReadOnly) {
        for (QLineEdit* e : {m_name, m_hranday, m_mintime}) e->setReadOnly(true);
        m_type->setEnabled(false);
        m_autoDelete->setEnabled(false);
        m_ok->setEnabled(false);
    }
}

// Must run before ChosenType and Store, which read only m_logic.
void CDlgLineEdit::TakeValues() {
    m_logic.m_strName = S(m_name->text());
    m_logic.m_nTypeIndex = m_type->currentIndex();
    m_logic.m_strHranday = S(m_hranday->text());
    m_logic.m_strMintime = S(m_mintime->text());
    m_logic.m_bAutoDelete = m_autoDelete->isChecked();
}

// Copies the controls first, so the extra settings follow the type chosen now. Type 0 opens
// nothing and returns IDCANCEL. Type 8 opens the setup sheet with only its automatic tab. Any
// other type opens CDlgTlfSheet, which writes the record itself, apart from this dialog's OK.
int CDlgLineEdit::OnMoreSettings() {
    TakeValues();
    const int type = m_logic.ChosenType();
    if (type == 0) return IDCANCEL;
    if (type == 8) {
        CDlgMainSetup sheet(CDlgMainSetup::Hooks(), true, this);
        if (m_logic.m_bReadOnly) sheet.SetReadOnly();
        return m_runMore(sheet);
    }
    CDlgTlfSheet sheet(m_table, m_logic.m_nLine, type, m_logic.m_bReadOnly, this);
    return m_runMore(sheet);
}

void CDlgLineEdit::accept() {
    TakeValues();
    // On failure, the message depends on the read-only flag and the dialog stays open.
    if (!m_logic.Store(m_table)) {
        AfxMessageBox(m_logic.m_bReadOnly ? "Доступно только для просмотра!" : "Запись канала не может быть записана",
                      MB_OK | MB_ICONERROR);
        return;
    }
    QDialog::accept();
}

// Builds the editor without a parent and returns the modal runner's result.
int CDlgLineEdit::Run(const CDovrelView::LineEditRequest& request) {
    CDlgLineEdit dlg(request.line, request.readOnly);
    return RunModal(dlg);
}
