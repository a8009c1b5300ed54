#pragma once
// The proportional layout engine: records how a form and its controls looked at its first layout
// pass and, on every later pass, moves and sizes each control in proportion to the form's inner area.
// It knows forms and controls only through the generic platform interfaces.

#include "platform/ui/control.h"
#include "platform/ui/form.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace layout {

// One entry of either table. A form entry leaves Index and FormName empty; a control entry leaves
// ClientHeight and ClientWidth at 0. A line keeps its end points: Top = Y1, Left = X1, Height = Y2,
// Width = X2.
struct LayoutRecord {
    QString Name;
    std::int32_t Index = 0;
    QString FormName;
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Height = 0;
    std::int32_t Width = 0;
    std::int32_t ClientHeight = 0;
    std::int32_t ClientWidth = 0;

    bool operator==(const LayoutRecord&) const = default;
};

// One engine per process: its tables live as long as it does and are never saved. Entries are keyed
// by name, so a form opened again is laid out from its first capture.
class rsform {
public:
    // Controls parked off the form sit at a negative left; they are stored shifted by this much so
    // that scaling keeps them off the form.
    static constexpr std::int32_t LeftOffset = 75000;

    const std::vector<LayoutRecord>& FormRecords() const { return m_formRecords; }
    int FormCount() const { return static_cast<int>(m_formRecords.size()); }
    const std::vector<LayoutRecord>& ControlRecords() const { return m_controlRecords; }
    int ControlCount() const { return static_cast<int>(m_controlRecords.size()); }

    // True while a pass runs; a pass asked for meanwhile, for any form, does nothing.
    bool LayoutBusy() const { return m_layoutBusy; }

    // Position of the form's entry (exact, case-sensitive name), or -1.
    int FindFormRecord(const platform::Form& form) const;
    // Captures the form and every control it has now that has no entry yet; gives the form entry.
    int AddFormRecord(const platform::Form& form);
    // Position of the control's entry, or -1. A control outside a control array matches the first
    // entry with its name, whatever that entry's index.
    int FindControlRecord(const platform::Control& control, const QString& formName) const;
    // Appends an entry for the control, each property read on its own; gives its position.
    int AddControlRecord(platform::Control& control, const QString& formName);

    static int NormalizeLeft(int x) { return x < 0 ? x + LeftOffset : x; }

    // The form's inner width (height) as a whole percentage of the captured one, capturing the form
    // first if needed. 0 when the captured size is 0; nothing when the value does not fit 32 bits.
    std::optional<int> WidthPercent(const platform::Form& form);
    std::optional<int> HeightPercent(const platform::Form& form);

    // Moves and sizes one control from its entry; a control without one is left as it is.
    void RescaleControl(platform::Control& control, const platform::Form& form);

    // One layout pass over the form. Never throws a platform failure: every step that fails is skipped.
    void ResizeForm(platform::Form& form);

private:
    const LayoutRecord& capturedForm(const platform::Form& form);
    void rescaleAll(platform::Form& form);
    void fitToControls(platform::Form& form);

    std::vector<LayoutRecord> m_formRecords;
    std::vector<LayoutRecord> m_controlRecords;
    bool m_layoutBusy = false;
};

} // namespace layout
