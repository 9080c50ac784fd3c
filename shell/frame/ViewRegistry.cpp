/*
 * Makes a view from its registered entry, or a labelled placeholder widget when the number has
 * none or its entry has no create function; placeholders are recognised afterwards only by their
 * object name.
 */
#include "shell/frame/ViewRegistry.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// IsPlaceholder compares against this, so a real view must not use this object name.
constexpr const char* kPlaceholderName = "lr_view_placeholder";
}

QWidget* CViewRegistry::Create(int number, QWidget* parent) const {
    auto it = m_entries.find(number);
    if (it != m_entries.end() && it->second.create) return it->second.create(parent);
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(kPlaceholderName);
    auto* layout = new QVBoxLayout(placeholder);
    auto* label = new QLabel(QString("Вид %1 пока недоступен").arg(number), placeholder);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return placeholder;
}

void CViewRegistry::InitialUpdate(int number, QWidget* view) const {
    auto it = m_entries.find(number);
    // An entry without an initial update, or a number without an entry, does nothing.
    if (it != m_entries.end() && it->second.initialUpdate) it->second.initialUpdate(view);
}

bool CViewRegistry::IsPlaceholder(const QWidget* view) { return view && view->objectName() == kPlaceholderName; }
