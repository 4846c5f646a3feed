#pragma once
// The voice tab's own controls: the microphone test's level bar and the choice cards of the input
// profiles (the video tab's effects use the cards too).
#include <QAbstractButton>
#include <QWidget>

// The level bar of the microphone test.
class LevelMeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 8; // px
    explicit LevelMeter(QWidget *parent = nullptr);
    void setLevel(double level);
    double level() const { return m_level; }
    QColor fillColor() const;
    QSize sizeHint() const override { return {240, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_level = 0.0;
};

// A card to choose one of several: an icon, a bold title, a description, a check when chosen.
class ChoiceTile : public QAbstractButton
{
    Q_OBJECT
public:
    ChoiceTile(char16_t icon, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &description);
    void setChosen(bool chosen);
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The description's lines as drawn at the tile's width now (it wraps, never cut short).
    QStringList descriptionLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    char16_t m_icon;
    QString m_description;
    bool m_chosen = false;
};
