/*
 * Holds the report page's style sheet and two scripts as raw string literals; the C++ side has no
 * logic. The error script must run first: it creates window.korvaneErrors, which the viewer script
 * later copies into the JSON verdict. Both the styles and the viewer script find their elements by
 * id and class, such as #viewer, figure.slide, img.thumb and tr.label. A renamed class or id in
 * the page's markup therefore has to be renamed here too, or the styling, the viewer or the
 * verdict's counts silently stop matching.
 */
#include "tools/report/page_assets.h"

namespace korvane::tool {

// The colours are custom properties on :root, so a change there reaches the rules that use them. A
// .minute cell is green by default; warn, bad and gap override it with equal specificity, so the
// later rule wins when a cell has several of them. A .slide-tick sets no position of its own and
// needs the class tick for that; it is 3px wide and moved left by 1px, so its middle pixel stands
// where a 1px label tick would. Without the #viewer[hidden] rule, display:flex would keep the
// viewer on screen although its hidden attribute is set.
const char kReportStyle[] = R"css(
:root{--ink:#1d2430;--muted:#5d6878;--line:#dde2ea;--bg:#f5f7fa;--card:#fff;--ok:#3aa76d;--warn:#e0a526;--bad:#d64545;--gap:#8a93a3}
*{box-sizing:border-box}
body{margin:0;font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif;color:var(--ink);background:var(--bg)}
header{background:#1f2a3a;color:#fff;padding:16px 24px}
header h1{margin:0 0 8px;font-size:20px;font-weight:600}
header h1 small{font-weight:400;color:#b9c3d3;font-size:14px;margin-left:8px;overflow-wrap:anywhere}
dl.facts{display:flex;flex-wrap:wrap;gap:6px 24px;margin:0}
dl.facts div{display:flex;gap:6px}
dl.facts dt{color:#b9c3d3}
dl.facts dd{margin:0;font-weight:600}
dl.facts a{color:#fff}
main{padding:16px 24px;max-width:1200px}
section.service{background:var(--card);border:1px solid var(--line);border-radius:8px;margin:0 0 20px;padding:12px 16px}
section.service h2{margin:0 0 4px;font-size:17px}
.service .sub{color:var(--muted);margin:0 0 10px}
.strip-wrap{margin:0 0 12px}
.strip-wrap .caption{color:var(--muted);font-size:12px;margin-bottom:3px}
.strip{display:flex;gap:1px;height:18px;overflow:hidden}
.strip .minute{flex:1 1 0;min-width:1px;border-radius:2px;background:var(--ok)}
.strip .minute.warn{background:var(--warn)}
.strip .minute.bad{background:var(--bad)}
.strip .minute.gap{background:var(--gap)}
.axis{position:relative;height:16px;margin-bottom:2px}
.axis .tick{position:absolute;top:0;height:7px;width:1px;background:#7b8799}
.axis .slide-tick{top:8px;height:8px;width:3px;margin-left:-1px;border-radius:1px;background:#3b7be0;cursor:zoom-in}
.legend i.key-label{background:#7b8799;width:1px}
.legend i.key-slide{background:#3b7be0;width:3px}
.legend{font-size:12px;color:var(--muted);margin-top:3px}
.legend i{display:inline-block;width:10px;height:10px;border-radius:2px;margin:0 4px 0 10px;vertical-align:-1px}
table.timeline{border-collapse:collapse;width:100%}
.timeline th{text-align:left;font-weight:600;color:var(--muted);border-bottom:2px solid var(--line);padding:4px 8px}
.timeline td{border-bottom:1px solid var(--line);padding:6px 8px;vertical-align:top}
.timeline td.time{font-variant-numeric:tabular-nums;color:var(--muted);white-space:nowrap;width:1%}
.timeline td.text{overflow-wrap:anywhere;min-width:200px}
.timeline tr.pre td.text{color:var(--muted);font-style:italic}
.timeline .charset{color:var(--muted);font-family:ui-monospace,monospace;font-size:12px}
.dlplus{color:var(--muted);font-size:13px;margin-top:2px}
.dlplus b{color:var(--ink);font-weight:600}
td.slides{width:1%;white-space:nowrap}
figure.slide{display:inline-block;margin:0 6px 4px 0;cursor:zoom-in;vertical-align:top;text-align:center}
figure.slide:focus{outline:2px solid #3b7be0;outline-offset:2px}
img.thumb{display:block;max-width:120px;max-height:90px;width:auto;height:auto;object-fit:contain;background:#e9edf2;border:1px solid var(--line);border-radius:3px}
figure.slide figcaption{font-size:11px;color:var(--muted);font-variant-numeric:tabular-nums}
.empty{color:var(--muted);font-style:italic}
#viewer{position:fixed;inset:0;background:rgba(10,14,20,.82);display:flex;align-items:center;justify-content:center;padding:24px;z-index:10}
#viewer[hidden]{display:none}
#viewer .box{background:var(--card);border-radius:8px;padding:16px;max-width:95vw;max-height:95vh;overflow:auto;position:relative}
#viewer img{display:block;max-width:90vw;max-height:70vh;margin:0 auto 12px}
#viewer button{position:absolute;top:6px;right:8px;border:0;background:none;font-size:22px;cursor:pointer;color:var(--muted)}
#viewer dl{display:grid;grid-template-columns:max-content 1fr;gap:2px 12px;margin:0}
#viewer dt{color:var(--muted)}
#viewer dd{margin:0;overflow-wrap:anywhere}
footer{color:var(--muted);font-size:12px;padding:0 24px 24px}
)css";

// The error listener is registered for the capture phase (the final true) because failed loads of
// elements do not bubble up to window. Their target is the element, so a broken image is recorded
// as "failed to load img"; a script error has window as its target and is recorded by its message.
// console.error is wrapped, not replaced: console.error("a",1) records "a 1" and then still
// reaches the console. The array is created on the first line since the handlers below push to it.
const char kReportErrorScript[] = R"js(
window.korvaneErrors=[];
window.addEventListener("error",function(e){var t=e.target;window.korvaneErrors.push(t&&t!==window&&t.tagName?"failed to load "+t.tagName.toLowerCase():String(e.message))},true);
document.addEventListener("securitypolicyviolation",function(e){window.korvaneErrors.push("blocked by the page's policy: "+e.violatedDirective)});
(function(){var c=console.error;console.error=function(){window.korvaneErrors.push(Array.prototype.join.call(arguments," "));return c.apply(console,arguments)}})();
)js";

// open() copies the full-size image out of an inert template, and close() removes it. Slide
// numbers count figure.slide elements from 0 in document order across all sections: "#slide-3"
// opens the fourth figure, and a tick's data-slide must follow the same count. A thumbnail counts
// as decoded only if naturalWidth is above 0, because a broken image is complete too. When the
// hash opens a slide, the verdict waits until its image has loaded or failed, or its width and
// height could be written as 0. preventDefault() stops the space key from scrolling the page.
const char kReportViewerScript[] = R"js(
(function(){
var viewer=document.getElementById("viewer"),image=document.getElementById("viewer-image"),meta=document.getElementById("viewer-meta");
function open(fig){
image.textContent="";meta.textContent="";
var t=document.getElementById("full-"+fig.getAttribute("data-full"));
if(t)image.appendChild(document.importNode(t.content,true));
var m=fig.querySelector(".meta");
if(m&&m.firstElementChild)meta.appendChild(m.firstElementChild.cloneNode(true));
viewer.hidden=false;document.getElementById("viewer-close").focus();}
function close(){viewer.hidden=true;image.textContent="";meta.textContent="";}
document.addEventListener("click",function(e){
var tick=e.target.closest?e.target.closest(".slide-tick"):null;
var fig=tick?document.querySelectorAll("figure.slide")[+tick.getAttribute("data-slide")]:e.target.closest?e.target.closest("figure.slide"):null;
if(fig){open(fig);return;}
if(!viewer.hidden&&(e.target===viewer||e.target.id==="viewer-close"))close();});
document.addEventListener("keydown",function(e){
if(e.key==="Escape"&&!viewer.hidden){close();return;}
if((e.key==="Enter"||e.key===" ")&&e.target.matches&&e.target.matches("figure.slide")){e.preventDefault();open(e.target);}});
window.addEventListener("load",function(){
var imgs=document.querySelectorAll("img.thumb"),decoded=0,load_ms=Math.round(performance.now());
for(var i=0;i<imgs.length;i++)if(imgs[i].complete&&imgs[i].naturalWidth>0)decoded++;
var m=/^#slide-([0-9]+)$/.exec(location.hash),fig=m?document.querySelectorAll("figure.slide")[+m[1]]:null;
if(fig)open(fig);
var full=fig?image.querySelector("img"):null;
function verdict(){
var v={labels:document.querySelectorAll("tr.label").length,slides:imgs.length,decoded:decoded,minutes:document.querySelectorAll(".strip .minute").length,load_ms:load_ms,scripts:document.scripts.length,images:document.images.length,errors:window.korvaneErrors};
v.sections=[].map.call(document.querySelectorAll("section.service"),function(s){var t=s.querySelectorAll("img.thumb"),d=0;for(var j=0;j<t.length;j++)if(t[j].complete&&t[j].naturalWidth>0)d++;var h=s.querySelector("h2");return{id:s.id,service:s.getAttribute("data-service")||"",title:h?h.textContent:"",labels:s.querySelectorAll("tr.label").length,clears:s.querySelectorAll("tr.clear").length,slides:t.length,decoded:d,minutes:s.querySelectorAll(".strip .minute").length}});
if(fig)v.viewer={open:!viewer.hidden,width:full?full.naturalWidth:0,height:full?full.naturalHeight:0,text:meta.textContent};
document.getElementById("korvane-verdict").textContent=JSON.stringify(v);}
if(full&&!full.complete){full.addEventListener("load",verdict);full.addEventListener("error",verdict);}else verdict();});
})();
)js";

}  // namespace korvane::tool
