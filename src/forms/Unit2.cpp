/*
 * Builds one form window from its Designer layout and gives it the shared font.
 */
#include "Unit2.h"

#include "forms.h"
#include "ui_Unit2.h"

TFreq_opt* Freq_opt = nullptr;

TFreq_opt::TFreq_opt(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFreq_opt>())
{
    ui->setupUi(this);
    forms::applyFormFont(this);
}

TFreq_opt::~TFreq_opt() = default;
