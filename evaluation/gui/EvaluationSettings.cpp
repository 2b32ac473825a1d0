#include "EvaluationSettings.h"

#include <QSettings>

#include "Evaluation.h"
#include "WinApp.h"

namespace {
const QString kStepKey = QStringLiteral("Evaluation/StepLength");
}

double LoadStepLength(const CWinApp& app) {
    if (app.m_strRegistryKey.empty())
        return lvm5::eval::kDefaultStepMm;
    const QString text = app.OpenSettings()->value(kStepKey).toString();
    return lvm5::eval::ParseStepLength(text.toStdString()).value_or(lvm5::eval::kDefaultStepMm);
}

void SaveStepLength(CWinApp& app, double stepMm) {
    if (app.m_strRegistryKey.empty())
        return;
    auto settings = app.OpenSettings();
    settings->setValue(kStepKey, QString::fromStdString(lvm5::eval::ShortestNumber(stepMm)));
    settings->sync();
}
