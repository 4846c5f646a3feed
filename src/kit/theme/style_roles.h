#pragma once
// How a screen asks VebrinStyle for one of the standard looks: a plain QPushButton is an elevated
// button (a flat one a text button); other looks are chosen with these setters, which re-polish
// the widget so the change shows at once.
class QAbstractButton;
class QCheckBox;
class QFrame;
class QWidget;

enum class ButtonVariant { elevated, filled, text, outlined, segmented, chip, petChip, fab };

void setButtonVariant(QAbstractButton *button, ButtonVariant variant);
ButtonVariant buttonVariant(const QWidget *widget);

// A check box drawn as an on/off switch.
void setSwitchLook(QCheckBox *box, bool isSwitch = true);
bool hasSwitchLook(const QWidget *widget);

// A frame drawn as a card: card fill, 1-px divider border, radius 18.
void setCardLook(QFrame *frame, bool isCard = true);
bool hasCardLook(const QWidget *widget);
