// The views of a frame by number (Dovrel's 2 to 7; the registration window,
// view 1, is made by the frame itself): how each is made, and its initial
// update. A number without an entry gets a plain placeholder, so the frame
// switches over every number before all views are built. A view is added by
// one line in RegisterDovrelViews (DovrelViews.cpp), the frame is not touched:
//     views.AddView<CAbonView>(3);
#pragma once
#include <QWidget>
#include <functional>
#include <map>

class CViewRegistry {
public:
    struct Entry {
        std::function<QWidget*(QWidget* parent)> create;
        std::function<void(QWidget* view)> initialUpdate;  // may be empty
    };

    void Add(int number, Entry entry) { m_entries[number] = std::move(entry); }
    // A view class with a constructor (QWidget* parent) and OnInitialUpdate().
    template <class View>
    void AddView(int number) {
        Add(number, Entry{[](QWidget* parent) -> QWidget* { return new View(parent); },
                          [](QWidget* view) { static_cast<View*>(view)->OnInitialUpdate(); }});
    }
    bool Has(int number) const { return m_entries.count(number) != 0; }

    // The view of that number, or a placeholder when none is registered.
    QWidget* Create(int number, QWidget* parent) const;
    // Its initial update (nothing for a placeholder).
    void InitialUpdate(int number, QWidget* view) const;

    static bool IsPlaceholder(const QWidget* view);

private:
    std::map<int, Entry> m_entries;
};

// Dovrel's views that have been built, one line each.
void RegisterDovrelViews(CViewRegistry& views);
