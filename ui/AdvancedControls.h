#pragma once

#include <QGroupBox>
#include <QSpinBox>
#include <QString>

namespace kobix::ui {

/// AWidget with its object name set (tests and the focus order find controls by name).
template <typename T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QString::fromLatin1(AName));
  return AWidget;
}

/// A spin box for AMin..AMax; AZeroText, when given, is shown for the lowest value.
inline QSpinBox* NewSpin(QWidget* AParent, const char* AName, int AMin, int AMax, const QString& AZeroText = {}) {
  auto* spin = Named(new QSpinBox(AParent), AName);
  spin->setRange(AMin, AMax);
  if (!AZeroText.isEmpty()) spin->setSpecialValueText(AZeroText);
  return spin;
}

inline QGroupBox* NewGroup(QWidget* AParent, const char* AName, const QString& ATitle) {
  return Named(new QGroupBox(ATitle, AParent), AName);
}

}  // namespace kobix::ui
