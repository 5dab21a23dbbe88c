// Image page: the arrow keys follow the links to the neighbouring pages;
// Escape, Home and the up arrow return to this image in the gallery index.
// The page sets image to its position.
var image = 1;

function followLink(id) {
    var link = document.querySelector("#" + id + " a");
    if (link)
        window.location.href = link.href;
}

function listenKey() {
    document.addEventListener("keydown", function (event) {
        if (event.key === "ArrowLeft")
            followLink("prev");
        else if (event.key === "ArrowRight")
            followLink("next");
        else if (event.key === "Escape" || event.key === "Home" || event.key === "ArrowUp")
            window.location.href = "../index.html?image=" + encodeURIComponent(String(image));
    });
}
