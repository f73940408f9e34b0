// The choice of the mode a card is asked for, from what the panel asked and what the card lists,
// the sorting of a card's lists, the sizes and rates offered for ranges, the status line's text
// of what was granted, and the labels of V4L2's formats.
#include "capture/card_modes.h"
#include "capture/v4l2_modes.h"

#include <QTest>

Q_DECLARE_METATYPE(VideoMode)

namespace {

// A capture card: YUYV up to 1080p (60 fps only at 720p and below), MJPG up to 4K, and NV12 at
// two sizes only.
CardModes usb_card()
{
    CardModes m;
    m.formats.push_back({"YUY2",
                         0x56595559,
                         {{1920, 1080, {30, 5}},
                          {1280, 720, {60, 30}},
                          {720, 576, {50, 25}},
                          {640, 480, {60, 30}}}});
    m.formats.push_back({"MJPG",
                         0x47504a4d,
                         {{3840, 2160, {30}},
                          {2560, 1440, {30}},
                          {1920, 1080, {60, 59.94, 50, 30}},
                          {1280, 720, {60}}}});
    m.formats.push_back({"NV12", 0x3231564e, {{2560, 1440, {30}}, {640, 360, {60, 30}}}});
    return m;
}

} // namespace

class TestCardModes : public QObject
{
    Q_OBJECT

private slots:
    void the_mode_asked_for_or_the_nearest_the_card_has_data();
    void the_mode_asked_for_or_the_nearest_the_card_has();
    void a_card_that_lists_nothing_is_asked_what_was_asked();
    void sizes_are_listed_largest_first_and_rates_highest_first();
    void ranges_offer_the_usual_sizes_and_rates_on_their_steps();
    void the_status_line_tells_what_differs_from_what_was_asked_data();
    void the_status_line_tells_what_differs_from_what_was_asked();
    void v4l2_formats_carry_the_labels_settings_files_know();
    void no_card_offers_nothing();
};

void TestCardModes::the_mode_asked_for_or_the_nearest_the_card_has_data()
{
    QTest::addColumn<VideoMode>("asked");
    QTest::addColumn<VideoMode>("chosen");
    QTest::newRow("exact") << VideoMode {"MJPG", 1920, 1080, 60}
                           << VideoMode {"MJPG", 1920, 1080, 60};
    QTest::newRow("exact, raw") << VideoMode {"YUY2", 1280, 720, 60}
                                << VideoMode {"YUY2", 1280, 720, 60};
    // 1080p YUYV runs at 30 at most: the nearest rate, the size kept.
    QTest::newRow("a rate the card lacks")
        << VideoMode {"YUY2", 1920, 1080, 60} << VideoMode {"YUY2", 1920, 1080, 30};
    QTest::newRow("between two rates, the higher")
        << VideoMode {"YUY2", 1920, 1080, 17.5} << VideoMode {"YUY2", 1920, 1080, 30};
    QTest::newRow("the card's own figure of a rate")
        << VideoMode {"MJPG", 1920, 1080, 59.94} << VideoMode {"MJPG", 1920, 1080, 59.94};
    QTest::newRow("nearest size") << VideoMode {"YUY2", 2560, 1440, 30}
                                  << VideoMode {"YUY2", 1920, 1080, 30};
    QTest::newRow("nearest size below")
        << VideoMode {"YUY2", 800, 600, 60} << VideoMode {"YUY2", 720, 576, 50};
    // Twice as wide and high, or half: as near one as the other.
    QTest::newRow("a size between two, the larger")
        << VideoMode {"NV12", 1280, 720, 60} << VideoMode {"NV12", 2560, 1440, 30};
    QTest::newRow("a size too large")
        << VideoMode {"MJPG", 7680, 4320, 60} << VideoMode {"MJPG", 3840, 2160, 30};
    // A settings file's choice on a card without it: YUY2 first, then NV12, then MJPG.
    QTest::newRow("a format the card lacks")
        << VideoMode {"BGR3", 1280, 720, 60} << VideoMode {"YUY2", 1280, 720, 60};
    QTest::newRow("an unknown label")
        << VideoMode {"", 1920, 1080, 60} << VideoMode {"YUY2", 1920, 1080, 30};
}

void TestCardModes::the_mode_asked_for_or_the_nearest_the_card_has()
{
    QFETCH(VideoMode, asked);
    QFETCH(VideoMode, chosen);
    const VideoMode got = choose_mode(usb_card(), asked);
    QCOMPARE(got.format, chosen.format);
    QCOMPARE(got.width, chosen.width);
    QCOMPARE(got.height, chosen.height);
    QCOMPARE(got.fps, chosen.fps);
}

void TestCardModes::a_card_that_lists_nothing_is_asked_what_was_asked()
{
    const VideoMode asked {"MJPG", 1920, 1080, 60};
    QCOMPARE(choose_mode(CardModes {}, asked), asked);

    // A card that lists its formats only (an HDMI input whose size is its source's) gets the
    // size and rate asked for, in a format it has.
    CardModes formats_only;
    formats_only.formats.push_back({"NV12", 1, {}});
    formats_only.formats.push_back({"BGR3", 2, {}});
    QCOMPARE(choose_mode(formats_only, asked), (VideoMode {"NV12", 1920, 1080, 60}));
    // Neither YUY2, NV12 nor MJPG: the card's first.
    formats_only.formats.erase(formats_only.formats.begin());
    QCOMPARE(choose_mode(formats_only, asked), (VideoMode {"BGR3", 1920, 1080, 60}));

    // Sizes but no rates: the rate asked for.
    CardModes no_rates;
    no_rates.formats.push_back({"YUY2", 1, {{1280, 720, {}}}});
    QCOMPARE(choose_mode(no_rates, asked), (VideoMode {"YUY2", 1280, 720, 60}));
}

void TestCardModes::sizes_are_listed_largest_first_and_rates_highest_first()
{
    std::vector<CardSize> sizes {{640, 480, {30, 60}},  {1920, 1080, {5, 30, 30}},
                                 {1280, 720, {30}},     {1920, 1200, {}},
                                 {1280, 720, {60, 50}}, {1080, 1920, {30}}};
    sort_largest_first(sizes);
    const std::vector<CardSize> want {{1920, 1200, {}},
                                      {1920, 1080, {30, 5}},
                                      {1080, 1920, {30}},
                                      {1280, 720, {60, 50, 30}},
                                      {640, 480, {60, 30}}};
    QCOMPARE(sizes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        QCOMPARE(sizes[i].width, want[i].width);
        QCOMPARE(sizes[i].height, want[i].height);
        QCOMPARE(sizes[i].rates, want[i].rates);
    }
}

void TestCardModes::ranges_offer_the_usual_sizes_and_rates_on_their_steps()
{
    // 16 × 16 steps from 64 × 64: 1920 × 1080, 1600 × 900, 800 × 600 and 640 × 360 fall
    // between the height's steps (1080 − 64 = 1016 is no multiple of 16); 2560 × 1440 is too wide.
    const std::vector<CardSize> s = sizes_in_range(64, 1920, 16, 64, 1200, 16);
    std::vector<std::pair<int, int>> got;
    for (const CardSize &c : s)
        got.emplace_back(c.width, c.height);
    const std::vector<std::pair<int, int>> want {{1920, 1200}, {1280, 1024}, {1280, 720},
                                                 {1024, 768},  {720, 576},   {720, 480},
                                                 {640, 480},   {320, 240}};
    QCOMPARE(got, want);
    // A continuous range takes every usual size in it, and its largest first.
    const std::vector<CardSize> c = sizes_in_range(320, 4096, 1, 240, 2160, 1);
    QCOMPARE(c.front().width, 4096);
    QCOMPARE(c.front().height, 2160);
    QCOMPARE(c[1].width, 3840);
    QCOMPARE(c.back().width, 320);
    QVERIFY(sizes_in_range(640, 320, 1, 480, 240, 1).empty());

    QCOMPARE(rates_in_range(1, 75), (std::vector<double> {75, 60, 50, 30, 25, 24, 15, 10, 5}));
    QCOMPARE(rates_in_range(20, 30), (std::vector<double> {30, 25, 24}));
    QCOMPARE(rates_in_range(29.97, 29.97), (std::vector<double> {29.97}));
    QVERIFY(rates_in_range(0, 0).empty());
}

void TestCardModes::the_status_line_tells_what_differs_from_what_was_asked_data()
{
    QTest::addColumn<VideoMode>("asked");
    QTest::addColumn<VideoMode>("granted");
    QTest::addColumn<QString>("text");
    QTest::newRow("the same") << VideoMode {"YUY2", 1920, 1080, 60}
                              << VideoMode {"YUY2", 1920, 1080, 60} << QString();
    QTest::newRow("60 for 59.94 is the same")
        << VideoMode {"MJPG", 1920, 1080, 60} << VideoMode {"MJPG", 1920, 1080, 59.94} << QString();
    QTest::newRow("rate unknown") << VideoMode {"MJPG", 1920, 1080, 60}
                                  << VideoMode {"MJPG", 1920, 1080, 0} << QString();
    QTest::newRow("format") << VideoMode {"MJPG", 1920, 1080, 60}
                            << VideoMode {"YUY2", 1920, 1080, 60}
                            << QStringLiteral("Accordé : YUY2 (demandé : MJPG)");
    QTest::newRow("size and rate")
        << VideoMode {"YUY2", 1920, 1080, 60} << VideoMode {"YUY2", 1280, 720, 29.97}
        << QStringLiteral("Accordé : 1280×720 · 29.97 fps (demandé : 1920×1080 · 60 fps)");
    QTest::newRow("everything") << VideoMode {"MJPG", 3840, 2160, 30}
                                << VideoMode {"NV12", 1920, 1080, 50}
                                << QStringLiteral("Accordé : NV12 · 1920×1080 · 50 fps (demandé : "
                                                  "MJPG · 3840×2160 · 30 fps)");
    QTest::newRow("format unknown")
        << VideoMode {"MJPG", 1920, 1080, 60} << VideoMode {"", 1280, 720, 60}
        << QStringLiteral("Accordé : 1280×720 (demandé : 1920×1080)");
}

void TestCardModes::the_status_line_tells_what_differs_from_what_was_asked()
{
    QFETCH(VideoMode, asked);
    QFETCH(VideoMode, granted);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(granted_text(asked, granted)), text);
}

void TestCardModes::v4l2_formats_carry_the_labels_settings_files_know()
{
    const auto code = [](const char *s) {
        return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8
            | uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
    };
    QCOMPARE(v4l2_label(code("YUYV")), std::string("YUY2"));
    QCOMPARE(v4l2_label(code("MJPG")), std::string("MJPG"));
    QCOMPARE(v4l2_label(code("JPEG")), std::string("MJPG"));
    QCOMPARE(v4l2_label(code("NV12")), std::string("NV12"));
    QCOMPARE(v4l2_label(code("BGR3")), std::string("BGR3"));
    // Formats the program cannot decode are not offered.
    QCOMPARE(v4l2_label(code("UYVY")), std::string());
    QCOMPARE(v4l2_label(code("H264")), std::string());

    QCOMPARE(v4l2_code("YUY2"), code("YUYV"));
    QCOMPARE(v4l2_code("YUYV"), code("YUYV"));
    QCOMPARE(v4l2_code("MJPG"), code("MJPG"));
    QCOMPARE(v4l2_code("NV12"), code("NV12"));
    QCOMPARE(v4l2_code("H264"), uint32_t(0));
}

void TestCardModes::no_card_offers_nothing()
{
    QVERIFY(read_card_modes(-1).formats.empty());
    QVERIFY(read_card_modes(99999).formats.empty());
}

QTEST_APPLESS_MAIN(TestCardModes)
#include "test_card_modes.moc"
