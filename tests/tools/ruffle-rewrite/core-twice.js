// The template twice: which one Ruffle calls cannot be told.
function r(e,_){return new Function(`return (${e})(...arguments);`)(..._)}
function s(a,b){return new Function(`return (${a})(...arguments);`)(...b)}
