// Gallery index: builds the thumbnails and the preview from galleryarray.
// Each entry is [thumbnail, title, caption, preview, page]; paths are kept
// as the files are named and encoded here, texts are only ever set as text.
// The page sets style (1 columns, 2 single row, 3 grid), cur, th, tw, ph,
// pw and showThumbName before it calls initiate().
var galleryarray = new Array();
var style = 1;
var cur = 1;
var th = 0;
var tw = 0;
var ph = 0;
var pw = 0;
var showThumbName = 0;

function encodePath(path) {
    return path.split("/").map(encodeURIComponent).join("/");
}

function sizeOr(value, fallback) {
    return value > 0 ? value : fallback;
}

function setText(id, text) {
    var element = document.getElementById(id);
    if (element)
        element.textContent = String(text);
}

function selectImage(n) {
    var count = galleryarray.length;
    if (count === 0)
        return;
    n = Math.min(Math.max(1, n), count);
    var thumbs = document.querySelectorAll("#thumbs .thumb");
    for (var i = 0; i < thumbs.length; ++i)
        thumbs[i].className = i + 1 === n ? "thumb current" : "thumb";
    var entry = galleryarray[n - 1];
    document.getElementById("previewimage").src = encodePath(entry[3]);
    document.getElementById("previewimage").alt = entry[1];
    document.getElementById("previewlink").href = encodePath(entry[4]);
    setText("previewtitle", entry[1]);
    setText("previewcaption", entry[2]);
    cur = n;
    setText("cur", n);
    if (thumbs[n - 1] && thumbs[n - 1].scrollIntoView)
        thumbs[n - 1].scrollIntoView({block: "nearest", inline: "nearest"});
}

function makeThumb(entry, n) {
    var link = document.createElement("a");
    link.className = "thumb";
    link.href = encodePath(entry[4]);
    link.title = entry[1];
    link.onclick = function () {
        selectImage(n);
        return false;
    };
    var image = document.createElement("img");
    image.src = encodePath(entry[0]);
    image.alt = entry[1];
    image.style.maxWidth = sizeOr(tw, 100) + "px";
    image.style.maxHeight = sizeOr(th, 100) + "px";
    link.appendChild(image);
    if (showThumbName) {
        var name = document.createElement("span");
        name.className = "thumbname";
        name.textContent = entry[1];
        link.appendChild(name);
    }
    return link;
}

function checkSize() {
    var image = document.getElementById("previewimage");
    if (!image)
        return;
    var width = sizeOr(pw, 800);
    var height = sizeOr(ph, 600);
    var room = window.innerWidth - 40;
    if (style === 1)
        room -= sizeOr(tw, 100) + 60;
    image.style.maxWidth = Math.max(50, Math.min(width, room)) + "px";
    image.style.maxHeight = height + "px";
}

function requestedImage() {
    var match = /[?&]image=(\d+)/.exec(window.location.search);
    return match ? parseInt(match[1], 10) : cur;
}

function initiate() {
    if (style !== 1 && style !== 2 && style !== 3)
        style = 1;
    var gallery = document.createElement("div");
    gallery.id = "gallery";
    gallery.className = "style" + style;
    var thumbs = document.createElement("div");
    thumbs.id = "thumbs";
    for (var i = 0; i < galleryarray.length; ++i)
        thumbs.appendChild(makeThumb(galleryarray[i], i + 1));
    var preview = document.createElement("div");
    preview.id = "preview";
    var title = document.createElement("div");
    title.id = "previewtitle";
    var link = document.createElement("a");
    link.id = "previewlink";
    var image = document.createElement("img");
    image.id = "previewimage";
    link.appendChild(image);
    var caption = document.createElement("div");
    caption.id = "previewcaption";
    preview.appendChild(title);
    preview.appendChild(link);
    preview.appendChild(caption);
    gallery.appendChild(thumbs);
    gallery.appendChild(preview);
    document.body.appendChild(gallery);

    setText("total", galleryarray.length);
    if (galleryarray.length === 0) {
        setText("cur", 0);
        preview.style.display = "none";
    } else {
        selectImage(requestedImage());
    }
    checkSize();

    document.addEventListener("keydown", function (event) {
        var wanted = 0;
        if (event.key === "ArrowLeft" || event.key === "ArrowUp")
            wanted = cur - 1;
        else if (event.key === "ArrowRight" || event.key === "ArrowDown")
            wanted = cur + 1;
        else if (event.key === "Home")
            wanted = 1;
        else if (event.key === "End")
            wanted = galleryarray.length;
        if (wanted >= 1 && wanted <= galleryarray.length) {
            selectImage(wanted);
            event.preventDefault();
        }
    });
}
