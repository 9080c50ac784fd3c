// Small helpers the settings pages' widgets share: text conversion, combos of
// fixed items, digits-only edits and rows of controls.
#pragma once
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <string>
#include <vector>

namespace setup_ui {


inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

inline QComboBox* Combo(const std::vector<std::string>& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    for (const auto& i : items) c->addItem(Q(i));
    return c;
}

// An edit that takes at most `n` digits.
inline QLineEdit* DigitsEdit(int n, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(n);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    return e;
}

inline QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) l->addWidget(x);
    return w;
}


}  // namespace setup_ui
