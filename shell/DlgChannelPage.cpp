/*
 * Builds one channel settings page from its description: one widget per control in a form, kept by
 * field name in m_controls. Show copies the stored values into the widgets, TakeValues copies them
 * back, and Type sets a single control as a user would, firing the same edit signal. A check is
 * stored as "1" or "0", a choice as the index of its option. Controls tied to a check through
 * enabledBy follow that check's state.
 */
#include "shell/DlgChannelPage.h"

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

namespace {
// Conversions between the settings' std::string and Qt's QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

CDlgChannelPage::CDlgChannelPage(const ChannelPage& page, CChannelSettings& values, bool readOnly, QWidget* parent)
    : QWidget(parent), m_page(page), m_values(values) {
    setObjectName(page.className);
    auto* form = new QFormLayout(this);
    QWidget* pendingSymbol = nullptr;  // a one-character key shown in the row of the number after it
    for (size_t index = 0; index < page.controls.size(); ++index) {
        const ChannelControl& c = page.controls[index];
        // A one-character text just before a number shares the number's row: the controls [Text of
        // maxChars 1, Number] give one row under the number's label, holding a 40-pixel box and
        // then the number's box.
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
            auto* buttons = new QButtonGroup(group);
            for (size_t i = 0; i < c.options.size(); ++i) {
                auto* r = new QRadioButton(c.options[i], group);
                // The button's id is its option index, which is also the value the choice stores.
                buttons->addButton(r, static_cast<int>(i));
                gl->addWidget(r);
            }
            form->addRow(group);
            w = group;
            break;
        }
        default: {
            auto* edit = new QLineEdit(this);
            if (c.maxChars > 0) edit->setMaxLength(c.maxChars);
            if (c.kind == ChannelKind::Digits)
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            if (c.kind == ChannelKind::Number) {
                // The dial-number filter runs on every change.
                connect(edit, &QLineEdit::textEdited, this, [this, edit, field = std::string(c.field)] {
                    m_values.Set(field, S(edit->text()));
                    const QString filtered = Q(m_values.Get(field));
                    if (filtered != edit->text()) edit->setText(filtered);
                });
            }
            // Read-only boxes stay enabled, so their text can still be selected; every other kind
            // is disabled below.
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
        // A field that appears twice keeps the widget built last.
        m_controls[c.field] = w;
    }
    // Controls that a check enables: again on every click of it.
    for (const ChannelControl& c : page.controls) {
        // Only controls that name an enabling field are wired, and only when that field is a
        // check.
        if (!c.enabledBy) continue;
        if (auto* check = qobject_cast<QCheckBox*>(Control(c.enabledBy)))
            connect(check, &QCheckBox::toggled, this, [this] { EnableControls(); });
    }
}

void CDlgChannelPage::EnableControls() {
    for (const ChannelControl& c : m_page.controls) {
        if (!c.enabledBy) continue;
        auto* check = qobject_cast<QCheckBox*>(Control(c.enabledBy));
        // A control whose enabling field is missing or is not a check is disabled.
        if (QWidget* w = Control(c.field)) w->setEnabled(check && check->isChecked());
    }
}

QWidget* CDlgChannelPage::Control(const std::string& field) const {
    auto it = m_controls.find(field);
    return it == m_controls.end() ? nullptr : it->second;
}

void CDlgChannelPage::Show() {
    for (const ChannelControl& c : m_page.controls) {
        QWidget* w = Control(c.field);
        const std::string v = m_values.Get(c.field);
        // Each widget takes the value in its own kind's form; the value is "1" for a checked box.
        if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(v == "1");
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(Q(v));
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const auto radios = group->findChildren<QRadioButton*>();
            // An empty value selects the first option; an index outside the options leaves the
            // previous choice as it was.
            const int index = v.empty() ? 0 : std::stoi(v);
            if (index >= 0 && index < radios.size()) radios[index]->setChecked(true);
        }
    }
    // This runs after the values are loaded, so dependent controls follow the checks just set.
    EnableControls();
}

void CDlgChannelPage::TakeValues() {
    for (const ChannelControl& c : m_page.controls) {
        QWidget* w = Control(c.field);
        if (auto* box = qobject_cast<QCheckBox*>(w)) m_values.Set(c.field, box->isChecked() ? "1" : "0");
        if (auto* edit = qobject_cast<QLineEdit*>(w)) m_values.Set(c.field, S(edit->text()));
        // A group with no checked radio leaves its stored value unchanged.
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const auto radios = group->findChildren<QRadioButton*>();
            for (int i = 0; i < radios.size(); ++i)
                if (radios[i]->isChecked()) m_values.Set(c.field, std::to_string(i));
        }
    }
}

void CDlgChannelPage::Type(const std::string& field, const std::string& text) {
    QWidget* w = Control(field);
    // setChecked emits toggled when the state changes, so controls enabled by this check follow
    // it.
    if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(text == "1");
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(Q(text));
        // Emitted by hand, because setText does not emit textEdited, so a number passes through
        // the dial-number filter just as when it is typed.
        emit edit->textEdited(edit->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        const auto radios = group->findChildren<QRadioButton*>();
        // The text is the option's index, in the same form that TakeValues stores.
        const int index = std::stoi(text);
        if (index >= 0 && index < radios.size()) radios[index]->setChecked(true);
    }
}
