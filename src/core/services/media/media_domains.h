#pragma once
// The outside domains the media services recognise, in one place: the two GIF providers whose
// links get the favourite star, and the sites whose links get a preview view of their own.
// Nothing is ever fetched from these domains by the program; GIFs and previews come through the
// API servers.

namespace media_domains {

// GIF providers (a GIF link on one of these domains, or a subdomain, over https).
inline constexpr char kGiphy[] = "giphy.com";
inline constexpr char kKlipy[] = "klipy.com";

// Link classifiers.
inline constexpr char kYouTube[] = "youtube.com";
inline constexpr char kYouTubeShort[] = "youtu.be";
inline constexpr char kX[] = "x.com";
inline constexpr char kTwitter[] = "twitter.com";
inline constexpr char kInstagram[] = "instagram.com";
inline constexpr char kFacebook[] = "facebook.com";
inline constexpr char kFacebookVideo[] = "fb.watch";

} // namespace media_domains
