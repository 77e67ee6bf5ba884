// The link-report script and where it goes in a preview page.
#include "schemes/link_reporter.hpp"

#include <array>

namespace halvo::schemes {
namespace {

// Clicks and keys are handled in the bubble phase on the window, the last stop of propagation, so
// a page's own handlers run first and a page that cancels its own events is never disturbed.
constexpr std::string_view kScript = R"JS(<script>(function(){
if(window.__kaddisLinks)return;window.__kaddisLinks=true;
function post(m){try{window.parent.postMessage(m,"*");}catch(e){}}
function path(e){try{if(e.composedPath){var p=e.composedPath();if(p&&p.length)return p;}}catch(x){}return e.target?[e.target]:[];}
window.addEventListener("click",function(e){
if(e.defaultPrevented||e.button!==0)return;
var p=path(e),a=null;
for(var i=0;i<p.length;i++){var n=p[i];if(n&&n.nodeType===1&&n.matches&&n.matches("a[href]")){a=n;break;}}
if(!a)return;
var raw=a.getAttribute("href");
if(raw.charAt(0)==="#")return;
var u;try{u=new URL(raw,location.href);}catch(x){u=null;}
if(u&&u.origin===location.origin&&u.pathname===location.pathname&&u.search===location.search)return;
e.preventDefault();
post({type:"kaddis:link",href:u?u.href:raw,raw:raw});
},false);
window.addEventListener("keydown",function(e){
if(e.repeat||!(e.metaKey||e.ctrlKey))return;
if(e.getModifierState&&e.getModifierState("AltGraph"))return;
var p=path(e),ed=false;
for(var i=0;i<p.length;i++){var n=p[i];if(!n||n.nodeType!==1)continue;
var t=n.tagName;if(n.isContentEditable||t==="INPUT"||t==="TEXTAREA"||t==="SELECT"){ed=true;break;}}
var m={type:"kaddis:key",key:String(e.key),code:String(e.code),meta:!!e.metaKey,ctrl:!!e.ctrlKey,shift:!!e.shiftKey,alt:!!e.altKey,editable:ed};
setTimeout(function(){if(!e.defaultPrevented)post(m);},0);
},false);
window.open=function(url){
if(url===undefined||url===null)return null;
var s=String(url);if(s==="")return null;
var h;try{h=new URL(s,location.href).href;}catch(x){h=s;}
post({type:"kaddis:link",href:h,raw:s});
return null;
};
})();</script>)JS";

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool matches_at(std::string_view body, std::size_t at, std::string_view word) {
    if (body.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(body[at + i]) != word[i]) return false;
    return true;
}

// Position of the first opener outside comments, or npos.
std::size_t find_opener(std::string_view body, std::string_view opener) {
    std::size_t i = 0;
    while (i < body.size()) {
        if (body.compare(i, 4, "<!--") == 0) {
            if (body.size() - i < 7) return std::string_view::npos;
            auto close = body.find("-->", i + 4);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close + 3;
            continue;
        }
        if (matches_at(body, i, opener)) {
            auto after = i + opener.size();
            if (after == body.size()) return i;
            char c = body[after];
            if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>') return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

}  // namespace

std::string_view link_reporter_script() {
    return kScript;
}

std::size_t link_reporter_insertion_point(std::string_view body) {
    constexpr std::array<std::string_view, 3> openers{"<head", "<html", "<!doctype"};
    for (auto opener : openers) {
        auto at = find_opener(body, opener);
        if (at == std::string_view::npos) continue;
        auto close = body.find('>', at);
        if (close != std::string_view::npos) return close + 1;
    }
    return 0;
}

std::string inject_link_reporter(std::string body, std::string_view content_type, bool preview) {
    if (!preview || content_type.size() <= 8 || content_type.substr(0, 9) != "text/html")
        return body;
    auto at = link_reporter_insertion_point(body);
    body.insert(at, kScript);
    return body;
}

}  // namespace halvo::schemes
