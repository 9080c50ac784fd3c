/*
 * Builds one settings page of Qt controls from a ChannelPage description and moves values between
 * those controls and a shared CChannelSettings. The constructor walks the description in order,
 * opens a group box whenever the group heading changes, and records each widget under its field
 * name in m_controls and each extra button under its id in m_buttons. Show fills the controls from
 * the settings and then applies the check-driven enabling; TakeValues copies the controls back,
 * and Type sets one control as a user would. The page keeps references to the description and the
 * settings, so both must outlive it.
 */
#include "shell/channels/DlgChannelPage.h"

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

#include "notify/voice/MessageFileWidgets.h"
#include "platform/DataRoot.h"
#include "platform/Text.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

CDlgChannelPage::CDlgChannelPage(const ChannelPage& page, CChannelSettings& values, bool readOnly, QWidget* parent)
    : QWidget(parent), m_page(page), m_values(values) {
    setObjectName(page.className);
    auto* top = new QFormLayout(this);
    QFormLayout* form = top;         // where the rows go: the page or the current group
    const char* group = nullptr;     // the heading of the current group
    QWidget* pendingSymbol = nullptr;  // a one-character key shown in the row of the number after it
    for (size_t index = 0; index < page.controls.size(); ++index) {
        const ChannelControl& c = page.controls[index];
        // Headings are compared by text, not by pointer, so consecutive controls with equal
        // headings share one box. Any change, including to or from no heading, sends rows back to
        // the top form, and a non-null heading opens a new QGroupBox whose form takes the
        // following rows.
        if (c.group != group && (!c.group || !group || std::string(c.group) != group)) {
            group = c.group;
            form = top;
            if (group) {
                auto* box = new QGroupBox(Q(group), this);
                form = new QFormLayout(box);
                top->addRow(box);
            }
        }
        // A one-character Text directly followed by a Number is not given a row of its own. For
        // controls [Text maxChars 1, Number labelled "Телефон"], the key edit is held at 40 px and
        // added on the number's row "Телефон" in front of the number edit, so the key's own label
        // never shows.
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
            auto* box = new QGroupBox(c.label, this);
            auto* gl = new QVBoxLayout(box);
            auto* buttons = new QButtonGroup(box);
            // Radio ids are option indexes, so TakeValues stores checkedId() and Radio finds a
            // button by the stored number. Options at or past the bound get no id in the group, so
            // they can never be selected through it.
            const int bound = CChannelSettings::BoundOptions(c);
            for (int i = 0; i < static_cast<int>(c.options.size()); ++i) {
                auto* r = new QRadioButton(c.options[static_cast<size_t>(i)], box);
                // An option stored nowhere is shown, greyed.
                if (i < bound) buttons->addButton(r, i);
                else r->setEnabled(false);
                gl->addWidget(r);
            }
            form->addRow(box);
            w = box;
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
            // In view-only mode edits are made read-only rather than disabled; other kinds are
            // disabled below, and buttons by AddButton.
            edit->setReadOnly(readOnly || c.readOnly);
            w = edit;
            if (keyOfNext) {
                edit->setFixedWidth(40);
                pendingSymbol = edit;
            } else if (pendingSymbol) {
                form->addRow(c.label, Row({pendingSymbol, edit}));
                pendingSymbol = nullptr;
            } else if (c.chooseId || c.recordId) {
                std::vector<QWidget*> row{edit};
                if (c.chooseId) row.push_back(AddButton(c.chooseId, "...", readOnly, [this, edit] {
                        const std::string chosen = msgfiles::ChooseMessage(g_strRootDir, this);
                        if (!chosen.empty()) edit->setText(Q(chosen));
                    }));
                if (c.recordId) row.push_back(AddButton(c.recordId, "Запись сообщения", readOnly, [this, edit] {
                        const std::string recorded = msgfiles::RecordMessage(g_strRootDir, this);
                        if (!recorded.empty()) edit->setText(Q(recorded));
                    }));
                form->addRow(c.label, Row(row));
            } else {
                form->addRow(c.label, edit);
            }
            break;
        }
        }
        // The four edit kinds are excluded because setReadOnly already covers them, which leaves
        // checks and choices to be disabled here.
        if (readOnly && c.kind != ChannelKind::Text && c.kind != ChannelKind::Digits && c.kind != ChannelKind::Number &&
            c.kind != ChannelKind::File)
            w->setEnabled(false);
        // A repeated field name replaces the earlier widget, so Show, TakeValues and
        // EnableControls reach only the last one.
        m_controls[c.field] = w;
    }
    // Controls that a check enables: again on every click of it.
    for (const ChannelControl& c : page.controls) {
        if (!c.enabledBy) continue;
        // Only a check can enable other controls; this connection re-applies the rule on each
        // toggle, while the initial state comes from Show calling EnableControls.
        if (auto* check = qobject_cast<QCheckBox*>(Control(c.enabledBy)))
            connect(check, &QCheckBox::toggled, this, [this] { EnableControls(); });
    }
}

QWidget* CDlgChannelPage::Row(const std::vector<QWidget*>& widgets) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first widget gets stretch 1, so the edit takes the spare width and the buttons keep
    // their natural size.
    for (QWidget* w : widgets) layout->addWidget(w, w == widgets.front() ? 1 : 0);
    return row;
}

QPushButton* CDlgChannelPage::AddButton(int id, const char* text, bool readOnly, std::function<void()> onClick) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    // "..." is a small button beside its edit.
    if (std::string(text) == "...") b->setMaximumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    b->setEnabled(!readOnly);
    connect(b, &QPushButton::clicked, this, std::move(onClick));
    // A second button with the same id replaces the first in the lookup, although both stay on the
    // page.
    m_buttons[id] = b;
    return b;
}

QPushButton* CDlgChannelPage::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CDlgChannelPage::EnableControls() {
    for (const ChannelControl& c : m_page.controls) {
        if (!c.enabledBy) continue;
        auto* check = qobject_cast<QCheckBox*>(Control(c.enabledBy));
        // When the enabling field is unknown or not a check, check is null and the control is
        // disabled.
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
        if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(v == "1");
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(Q(v));
        // An empty value selects option 0. Radio returns null for an index out of range or stored
        // nowhere, and then the choice is left as it was.
        if (QAbstractButton* radio = Radio(w, v.empty() ? 0 : txt::Atoi(v))) radio->setChecked(true);
    }
    EnableControls();
}

void CDlgChannelPage::TakeValues() {
    for (const ChannelControl& c : m_page.controls) {
        QWidget* w = Control(c.field);
        if (auto* box = qobject_cast<QCheckBox*>(w)) m_values.Set(c.field, box->isChecked() ? "1" : "0");
        if (auto* edit = qobject_cast<QLineEdit*>(w)) m_values.Set(c.field, S(edit->text()));
        // With no radio checked, checkedId() is -1 and the stored value is kept unchanged.
        if (auto* box = qobject_cast<QGroupBox*>(w))
            if (auto* buttons = box->findChild<QButtonGroup*>(); buttons && buttons->checkedId() >= 0)
                m_values.Set(c.field, std::to_string(buttons->checkedId()));
    }
}

void CDlgChannelPage::Type(const std::string& field, const std::string& text) {
    QWidget* w = Control(field);
    if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(text == "1");
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(Q(text));
        // Emitting textEdited runs the dial-number filter, just as a typed change would.
        emit edit->textEdited(edit->text());
    }
    if (QAbstractButton* radio = Radio(w, txt::Atoi(text))) radio->setChecked(true);
}

// Returns null for any widget that is not a choice's group box, or one without a button group.
QAbstractButton* CDlgChannelPage::Radio(QWidget* choice, int index) {
    auto* box = qobject_cast<QGroupBox*>(choice);
    auto* buttons = box ? box->findChild<QButtonGroup*>() : nullptr;
    return buttons ? buttons->button(index) : nullptr;
}
