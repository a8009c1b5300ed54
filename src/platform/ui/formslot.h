#pragma once
// A window that exists from its first reference until it closes. The slot makes the window, and
// runs its load, at the first access after the window last closed; once it has closed the slot
// lets it go, so every opening starts from the window's design.

#include "platform/ui/window.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

template <typename T> class FormSlot {
public:
    using Maker = std::function<std::unique_ptr<T>()>;

    explicit FormSlot(Maker make) : m_make(std::move(make)) { }
    FormSlot(const FormSlot&) = delete;
    FormSlot& operator=(const FormSlot&) = delete;
    ~FormSlot()
    {
        m_form.reset();
        m_closed.clear();
    }

    // The window: made and loaded here when it doesn't exist.
    T& operator*() { return get(); }
    T* operator->() { return &get(); }
    T& get()
    {
        if (m_form && !m_form->loaded())
            retire(m_form.get());
        if (!m_form) {
            m_form = m_make();
            T* form = m_form.get();
            form->setClosedHandler([this, form] { closed(form); });
            form->load();
        }
        return *m_form;
    }

    // Whether the window exists now; asking makes nothing.
    bool exists() const { return m_form && m_form->loaded(); }

private:
    void retire(T* form)
    {
        if (m_form.get() == form)
            m_closed.push_back(std::move(m_form));
    }

    void closed(T* form)
    {
        retire(form);
        // The window's own code may still be on the stack below this call. Qt runs a deferred
        // deletion only once control is back in the event loop that was running when it was asked
        // for, never in a dialog's loop opened from deeper down: the window goes then.
        auto* token = new QObject;
        QObject::connect(token, &QObject::destroyed, &m_context, [this, form] {
            std::erase_if(m_closed, [form](const std::unique_ptr<T>& held) { return held.get() == form; });
        });
        token->deleteLater();
    }

    Maker m_make;
    std::unique_ptr<T> m_form;
    std::vector<std::unique_ptr<T>> m_closed;
    QObject m_context;
};

} // namespace platform
