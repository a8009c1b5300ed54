#include "layout/rsform.h"

#include "platform/failure.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

namespace layout {

using platform::Geometry;
using platform::skipOnFailure;

namespace {

constexpr std::int64_t MinInt = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t MaxInt = std::numeric_limits<std::int32_t>::max();

std::optional<int> fit32(std::int64_t value)
{
    if (value < MinInt || value > MaxInt)
        return std::nullopt;
    return static_cast<int>(value);
}

// Half to even (the default rounding mode), as the platform's own conversions round; nothing when
// the value has no 32-bit form.
std::optional<int> roundToInt(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::nearbyint(value);
    if (whole < static_cast<double>(MinInt) || whole > static_cast<double>(MaxInt))
        return std::nullopt;
    return static_cast<int>(whole);
}

std::optional<int> read(const platform::Control& control, Geometry property)
{
    const auto value = control.geometry(property);
    return value ? roundToInt(*value) : std::nullopt;
}

// A captured value times a percentage, in 32-bit arithmetic; the division truncates toward zero.
std::optional<int> scale(std::int32_t captured, std::optional<int> percent)
{
    if (!percent)
        return std::nullopt;
    const auto product = fit32(std::int64_t{captured} * *percent);
    return product ? std::optional<int>(*product / 100) : std::nullopt;
}

// A control still parked at a negative place is kept off the form after scaling.
std::optional<int> keepParked(std::optional<int> scaled, std::optional<double> current)
{
    if (!scaled || !current || !(*current < 0))
        return scaled;
    return fit32(std::int64_t{*scaled} - rsform::LeftOffset);
}

std::optional<int> percentOf(double current, std::int32_t captured)
{
    const auto hundredfold = roundToInt(current * 100.0);
    if (!hundredfold)
        return std::nullopt;
    if (captured == 0)
        return 0;
    return fit32(std::int64_t{*hundredfold} / captured);
}

// The failures a step can meet are the platform's own and a value that could not be formed.
void need(bool formed)
{
    if (!formed)
        throw platform::Failure(QStringLiteral("a layout value does not fit in 32 bits"));
}

} // namespace

int rsform::FindFormRecord(const platform::Form& form) const
{
    const QString name = form.name();
    for (int i = 0; i < FormCount(); ++i) {
        if (m_formRecords[i].Name == name)
            return i;
    }
    return -1;
}

int rsform::AddFormRecord(const platform::Form& form)
{
    // A size with no 32-bit form is stored as 0, like any other field that cannot be read.
    LayoutRecord entry;
    entry.Name = form.name();
    entry.Top = roundToInt(form.top()).value_or(0);
    entry.Left = roundToInt(form.left()).value_or(0);
    entry.Height = roundToInt(form.height()).value_or(0);
    entry.Width = roundToInt(form.width()).value_or(0);
    entry.ClientHeight = roundToInt(form.scaleHeight()).value_or(0);
    entry.ClientWidth = roundToInt(form.scaleWidth()).value_or(0);
    m_formRecords.push_back(entry);
    const int position = FormCount() - 1;

    for (platform::Control* control : form.controls()) {
        if (FindControlRecord(*control, entry.Name) == -1)
            AddControlRecord(*control, entry.Name);
    }
    return position;
}

int rsform::FindControlRecord(const platform::Control& control, const QString& formName) const
{
    const QString name = control.name();
    const std::optional<int> index = control.index();
    for (int i = 0; i < ControlCount(); ++i) {
        const LayoutRecord& entry = m_controlRecords[i];
        if (entry.FormName == formName && entry.Name == name && (!index || *index == entry.Index))
            return i;
    }
    return -1;
}

int rsform::AddControlRecord(platform::Control& control, const QString& formName)
{
    LayoutRecord entry;
    entry.Name = control.name();
    entry.Index = control.index().value_or(0);
    entry.FormName = formName;

    const bool line = control.isLine();
    const auto top = read(control, line ? Geometry::Y1 : Geometry::Top);
    const auto left = read(control, line ? Geometry::X1 : Geometry::Left);
    const auto height = read(control, line ? Geometry::Y2 : Geometry::Height);
    const auto width = read(control, line ? Geometry::X2 : Geometry::Width);
    entry.Top = top.value_or(0);
    entry.Left = left ? NormalizeLeft(*left) : 0;
    entry.Height = height.value_or(0);
    entry.Width = line ? (width ? NormalizeLeft(*width) : 0) : width.value_or(0);

    // Lists otherwise snap to whole rows and never take the height they are given.
    skipOnFailure([&] { control.setIntegralHeight(false); });

    m_controlRecords.push_back(entry);
    return ControlCount() - 1;
}

const LayoutRecord& rsform::capturedForm(const platform::Form& form)
{
    int k = FindFormRecord(form);
    if (k == -1)
        k = AddFormRecord(form);
    return m_formRecords[k];
}

std::optional<int> rsform::WidthPercent(const platform::Form& form)
{
    return percentOf(form.scaleWidth(), capturedForm(form).ClientWidth);
}

std::optional<int> rsform::HeightPercent(const platform::Form& form)
{
    return percentOf(form.scaleHeight(), capturedForm(form).ClientHeight);
}

void rsform::RescaleControl(platform::Control& control, const platform::Form& form)
{
    const std::optional<int> hp = HeightPercent(form);
    const std::optional<int> wp = WidthPercent(form);

    const int k = FindControlRecord(control, form.name());
    // Created after the capture: there is nothing to scale it from.
    if (k == -1)
        return;
    const LayoutRecord r = m_controlRecords[k];

    if (control.isLine()) {
        const auto x1 = keepParked(scale(r.Left, wp), control.geometry(Geometry::X1));
        skipOnFailure([&] {
            need(x1.has_value());
            control.setGeometry(Geometry::X1, *x1);
        });
        const auto y1 = scale(r.Top, hp);
        skipOnFailure([&] {
            need(y1.has_value());
            control.setGeometry(Geometry::Y1, *y1);
        });
        const auto x2 = keepParked(scale(r.Width, wp), control.geometry(Geometry::X2));
        skipOnFailure([&] {
            need(x2.has_value());
            control.setGeometry(Geometry::X2, *x2);
        });
        const auto y2 = scale(r.Height, hp);
        skipOnFailure([&] {
            need(y2.has_value());
            control.setGeometry(Geometry::Y2, *y2);
        });
        return;
    }

    const auto left = keepParked(scale(r.Left, wp), control.geometry(Geometry::Left));
    const auto top = scale(r.Top, hp);
    const auto width = scale(r.Width, wp);
    const auto height = scale(r.Height, hp);
    // Each call whatever became of the one before: a control that refuses its new height still
    // takes its new place and width.
    skipOnFailure([&] {
        need(left && top && width && height);
        control.move(*left, *top, *width, *height);
    });
    skipOnFailure([&] {
        need(left && top && width);
        control.move(*left, *top, *width);
    });
    skipOnFailure([&] {
        need(left && top);
        control.move(*left, *top);
    });
}

void rsform::rescaleAll(platform::Form& form)
{
    for (platform::Control* control : form.controls())
        RescaleControl(*control, form);
}

void rsform::fitToControls(platform::Form& form)
{
    double right = 0;
    double bottom = 0;
    const auto extend = [](double& edge, std::optional<double> term, double margin) {
        if (term && *term + margin > edge)
            edge = *term + margin;
    };
    for (const platform::Control* control : form.controls()) {
        const auto left = control->geometry(Geometry::Left);
        const auto width = control->geometry(Geometry::Width);
        extend(right, left && width ? std::optional<double>(*left + *width) : std::nullopt, 200);
        extend(right, control->geometry(Geometry::X1), 200);
        extend(right, control->geometry(Geometry::X2), 200);

        const auto top = control->geometry(Geometry::Top);
        const auto height = control->geometry(Geometry::Height);
        extend(bottom, top && height ? std::optional<double>(*top + *height) : std::nullopt, 500);
        extend(bottom, control->geometry(Geometry::Y1), 500);
        extend(bottom, control->geometry(Geometry::Y2), 500);
    }
    // A refused size leaves the form as it is; the pass then captures it at that size.
    skipOnFailure([&] { form.setHeight(bottom); });
    skipOnFailure([&] { form.setWidth(right); });
}

void rsform::ResizeForm(platform::Form& form)
{
    if (m_layoutBusy)
        return;
    // Our own size changes raise the form's resize event at once; those calls end above.
    m_layoutBusy = true;
    const auto idle = qScopeGuard([this] { m_layoutBusy = false; });

    const bool isNew = FindFormRecord(form) == -1;
    // A form this far down is off every screen; its layout is left alone.
    if (form.top() >= 30000)
        return;

    const bool wasVisible = form.visible();
    const double outerHeight = form.height();
    const double outerWidth = form.width();
    const bool mdiChild = form.isMdiChild().value_or(false);
    // A new child window is captured at the size that just holds its controls.
    if (mdiChild && isNew)
        fitToControls(form);

    rescaleAll(form);

    if (!form.isMdiChild().value_or(false)) {
        skipOnFailure([&] { form.setVisible(wasVisible); });
    } else if (isNew) {
        skipOnFailure([&] { form.setHeight(outerHeight); });
        skipOnFailure([&] { form.setWidth(outerWidth); });
        rescaleAll(form);
    }
}

} // namespace layout
